// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QTextBrowser;

namespace about {

/// The program's guide: the workflow, the grid's keys, the regional panel's figures and
/// where the database lives, in a window of its own (F1, "Ajuda" > "Conteúdo").
class frmHelp : public QWidget {
    Q_OBJECT
public:
    explicit frmHelp(QWidget* parent = nullptr);

    /// The guide's text as shipped with the program (HTML).
    static QString guideHtml();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTextBrowser* m_text = nullptr;
};

} // namespace about
