// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/frmhelp.h"

#include <QFile>
#include <QKeyEvent>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace about {

// Shows the guide in a window of its own: the constructor fills a text browser with whatever
// guideHtml returns, and closing the window, by Esc or otherwise, deletes it, so it must be
// created with new.
frmHelp::frmHelp(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Guia do Quelvar"));
    m_text = new QTextBrowser(this);
    m_text->setAccessibleName(QStringLiteral("Guia do Quelvar"));
    // Web links open in the system's browser instead of being followed in this view.
    m_text->setOpenExternalLinks(true);
    m_text->setHtml(guideHtml());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
    resize(640, 560);
}

void frmHelp::keyPressEvent(QKeyEvent* event)
{
    // Esc closes the guide, as it closes the About window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString frmHelp::guideHtml()
{
    QFile file(QStringLiteral(":/quelvar/guide/guia.html"));
    // A resource that cannot be opened still yields displayable HTML, so callers need no error
    // check.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<p>O guia não foi encontrado nesta instalação do Quelvar.</p>");
    return QString::fromUtf8(file.readAll());
}

} // namespace about
