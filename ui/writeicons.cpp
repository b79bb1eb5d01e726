// Writes the program icon as PNG files for the desktop's icon theme.
// Usage: quelvar-writeicons FOLDER  (writes FOLDER/48x48/apps/quelvar.png)
#include "ui/pictures.h"

#include <QDir>
#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("uso: quelvar-writeicons PASTA\n", stderr);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("48x48/apps")))
        return 1;
    return ui::programIcon().save(folder.filePath(QStringLiteral("48x48/apps/quelvar.png")), "PNG") ? 0 : 1;
}
