#include "app/frmquelvar.h"

#include "about/frmabout.h"
#include "about/frmhelp.h"
#include "app/fonts.h"
#include "chart/export.h"
#include "chart/window/frmworkbook.h"
#include "chart/automation/workbook.h"
#include "store/database.h"
#include "store/datasource.h"
#include "ui/commandbutton.h"
#include "ui/completerpopup.h"
#include "ui/grid.h"
#include "store/setname.h"
#include "ui/stationmodel.h"
#include "ui/messages.h"
#include "ui/pictures.h"
#include "ui/twips.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QCompleter>
#include <QDateTime>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QStringListModel>
#include <QTableView>

#include <limits>

namespace app {

frmQuelvar::frmQuelvar(QWidget* parent)
    : QMainWindow(parent)
    , m_messages(&ui::messageBoxes())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Quelvar das Vazões Extremas"));
    setWindowIcon(ui::programIconSet());

    mnuAjuda = menuBar()->addMenu(QStringLiteral("&Ajuda"));
    mnuConteudo = mnuAjuda->addAction(QStringLiteral("&Conteúdo"));
    mnuConteudo->setShortcut(QKeySequence::HelpContents); // F1
    mnuConteudo->setShortcutContext(Qt::ApplicationShortcut);
    connect(mnuConteudo, &QAction::triggered, this, &frmQuelvar::mnuConteudo_Click);
    mnusobre = mnuAjuda->addAction(QStringLiteral("&Sobre"));
    connect(mnusobre, &QAction::triggered, this, &frmQuelvar::mnusobre_Click);

    auto* client = new QWidget(this);
    setCentralWidget(client);

    lblNome = new QLabel(QStringLiteral("Nome da Quelvar:"), client);
    lblNome->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ui::placeTwips(lblNome, 240, 360, 2055, 255);

    txtNome = new QLineEdit(client);
    txtNome->setAccessibleName(QStringLiteral("Nome da Quelvar"));
    // A set name has no length limit of its own: a pasted name is taken whole, not cut
    // at the box's usual 32767 characters.
    txtNome->setMaxLength(std::numeric_limits<int>::max());
    ui::placeTwips(txtNome, 240, 600, 2895, 285);
    connect(txtNome, &QLineEdit::returnPressed, this, [this] { txtNome_KeyPress(13); });
    connect(txtNome, &QLineEdit::textEdited, this, &frmQuelvar::offerSetNames);
    lblNome->setBuddy(txtNome);
    m_setNames = new QStringListModel(this);
    nameCompleter = new QCompleter(m_setNames, this);
    nameCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    nameCompleter->setCompletionMode(QCompleter::PopupCompletion);
    nameCompleter->setModelSorting(QCompleter::UnsortedModel);
    nameCompleter->setPopup(new ui::CompleterPopup(txtNome)); // dead keys work with the list open
    txtNome->setCompleter(nameCompleter);
    nameCompleter->popup()->installEventFilter(this); // Enter in the list is Enter in the box

    Data1 = new store::DataSource(this);
    grdQuelvar = new ui::Grid(*Data1, client);
    // The grid keeps the program's dialog font: 8.25 pt, as data grids classically use.
    grdQuelvar->setFont(dialogFont());
    ui::placeTwips(grdQuelvar, 600, 1320, 6135, 2055);
    connect(grdQuelvar, &ui::Grid::OnAddNew, this, &frmQuelvar::grdQuelvar_OnAddNew);

    cmdCancelar = new ui::CommandButton(QStringLiteral("&Sair"), client);
    ui::placeTwips(cmdCancelar, 600, 3960, 1215, 495);
    connect(cmdCancelar, &QPushButton::clicked, this, &frmQuelvar::cmdCancelar_Click);

    cmdCalcular = new ui::CommandButton(QStringLiteral("&Exibir Gráfico"), client);
    ui::placeTwips(cmdCalcular, 1920, 3960, 1215, 495);
    connect(cmdCalcular, &QPushButton::clicked, this, &frmQuelvar::cmdCalcular_Click);
    // Neither button is pressed by Enter or Escape from another control.
    for (QPushButton* b : {cmdCancelar, cmdCalcular}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    lblVantoril = new QLabel(QStringLiteral("Vantoril"), client);
    lblVantoril->setFont(arialFont(27.75, true));
    lblVantoril->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui::placeTwips(lblVantoril, 3375, 225, 2940, 690);

    imgLogo = new QLabel(client);
    imgLogo->setPixmap(QPixmap::fromImage(ui::logoBitmap()));
    imgLogo->setScaledContents(true);
    ui::placeTwips(imgLogo, 6390, 225, 660, 675);

    for (QLabel* l : {lblNome, lblVantoril, imgLogo})
        l->setFocusPolicy(Qt::NoFocus);
    setTabOrder(txtNome, grdQuelvar);
    setTabOrder(grdQuelvar, cmdCancelar);
    setTabOrder(cmdCancelar, cmdCalcular);
    setTabOrder(cmdCalcular, txtNome);

    // The client area below the menu bar is 7380 × 4695 twips, its corner at (2550, 855).
    const int menuHeight = menuBar()->sizeHint().height();
    setGeometry(ui::twips(2550), ui::twips(855) - menuHeight, ui::twips(7380), ui::twips(4695) + menuHeight);
    txtNome->setFocus();
}

frmQuelvar::~frmQuelvar() = default;

void frmQuelvar::Form_Load()
{
    loadFrom(QCoreApplication::applicationDirPath());
}

void frmQuelvar::loadFrom(const QString& folder)
{
    loadDatabase(store::databasePath(folder));
}

void frmQuelvar::loadDatabase(const QString& path)
{
    Data1->setDatabaseName(path);
    Data1->setRecordSource(VarNome);
    Data1->refresh();
    cmdCalcular->setEnabled(false);
}

void frmQuelvar::offerSetNames(const QString& typed)
{
    // The names that begin with what the user typed, read as they type: another
    // program may add or remove sets at any time, and a file of a million rows is never
    // read whole for the list.
    QStringList names;
    if (!typed.isEmpty() && !Data1->databaseName().isEmpty()) {
        const QString prefix = store::setName(typed);
        try {
            names = Data1->setNames(prefix, kOfferedNames);
            // Names another program stored with their accents apart from the letters.
            if (const QString decomposed = store::decomposedSetName(prefix); decomposed != prefix)
                names += Data1->setNames(decomposed, kOfferedNames);
        } catch (const store::DataError&) {
            return; // the lookup reports what is wrong with the file; the list keeps what it had
        }
        // Only the names a lookup finds: one another program wrote with capitals is no
        // set that Enter can open; a decomposed one is, unless its composed form exists.
        const QSet<QString> all(names.cbegin(), names.cend());
        names.removeIf([&all](const QString& name) {
            const QString composed = store::setName(name);
            return composed != name && (store::decomposedSetName(composed) != name || all.contains(composed));
        });
    }
    if (names == m_setNames->stringList())
        return;
    m_setNames->setStringList(names);
    if (!names.isEmpty() && txtNome->hasFocus()) {
        nameCompleter->setCompletionPrefix(typed);
        nameCompleter->complete();
    }
}

bool frmQuelvar::selectSet(const QString& name)
{
    Data1->setRecordSource(name);
    try {
        Data1->refresh();
    } catch (const store::DataError& e) {
        // The grid still shows the set it showed: the name stays the one it belongs to,
        // so rows typed next and the chart stay with that set.
        Data1->setRecordSource(VarNome);
        report(e.message());
        return false;
    }
    VarNome = name;
    return true;
}

void frmQuelvar::txtNome_KeyPress(int KeyAscii)
{
    if (KeyAscii != 13)
        return;
    // The row being typed is written before the grid shows another set; if it cannot
    // be, the lookup waits and the row stays for the user to correct.
    if (!grdQuelvar->commitPending())
        return;
    const QString name = store::setName(txtNome->text());
    if (!selectSet(name))
        return;
    if (Data1->recordCount() == 0) {
        // Another program may have stored the name with its accents apart from the
        // letters: that set is the one meant, and keeps the name as the file has it.
        const QString decomposed = store::decomposedSetName(name);
        if (decomposed != name && (!selectSet(decomposed) || (Data1->recordCount() == 0 && !selectSet(name))))
            return;
    }
    if (Data1->recordCount() != 0) {
        grdQuelvar->setFocus();
        grdQuelvar->setCol(1);
        cmdCalcular->setEnabled(true);
        return;
    }
    gravado = m_messages->askYesNo(this, QStringLiteral("Alerta"), QStringLiteral("Quelvar não encontrada. Incluir?"),
                                   ui::Messages::Icon::None, ui::Messages::Default::Yes)
                  ? Answer::Yes
                  : Answer::No;
    if (gravado == Answer::No) {
        txtNome->setText(QString());
        txtNome->setFocus();
        return;
    }
    grdQuelvar->setCol(0);
    grdQuelvar->setText(VarNome);
    grdQuelvar->setFocus();
    grdQuelvar->setCol(1);
    cmdCalcular->setEnabled(true);
}

void frmQuelvar::grdQuelvar_OnAddNew()
{
    grdQuelvar->setCol(0);
    grdQuelvar->setText(VarNome);
    grdQuelvar->setCol(1);
    // The grid then opens the editor in `posto`, where the key that started the row lands.
}

void frmQuelvar::cmdCancelar_Click()
{
    close();
}

void frmQuelvar::mnusobre_Click()
{
    about::frmAbout::showShared();
}

void frmQuelvar::mnuConteudo_Click()
{
    // One guide window; F1 again brings it to the front.
    if (!m_help)
        m_help = new about::frmHelp(this);
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
}

void frmQuelvar::closeEvent(QCloseEvent* event)
{
    // A value its column refused cannot be written: one question, naming it, whether to
    // go back to the cell or to leave without the row.
    grdQuelvar->finishEditing();
    const ui::StationModel* model = grdQuelvar->model();
    if (const int column = model->refusedColumn(); column >= 0) {
        const int row = model->pendingRow();
        const QString text = QStringLiteral("A coluna \"%1\" não aceita o valor \"%2\", e a linha não foi gravada.\n\n"
                                            "Sair sem esta linha, ou voltar à célula para corrigir o valor?")
                                 .arg(ui::StationModel::caption(column).simplified(),
                                      model->data(model->index(row, column)).toString());
        if (!m_messages->askLeaveWithoutRow(this, QStringLiteral("Quelvar"), text)) {
            event->ignore();
            grdQuelvar->editCell(row, column);
            return;
        }
        grdQuelvar->model()->discardPending();
        event->accept();
        return;
    }
    if (!grdQuelvar->commitPending()) {
        if (!m_messages->askYesNo(this, QStringLiteral("Quelvar"),
                                  QStringLiteral("A linha em edição não foi gravada.\nSair mesmo assim e descartar a linha?"),
                                  ui::Messages::Icon::Question, ui::Messages::Default::No)) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void frmQuelvar::setMessages(ui::Messages& messages)
{
    m_messages = &messages;
    grdQuelvar->setMessages(messages);
}

bool frmQuelvar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == nameCompleter->popup() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The name chosen in the list goes into the box and is looked up at once,
            // as Enter in the box does.
            const QModelIndex chosen = nameCompleter->popup()->currentIndex();
            if (chosen.isValid())
                txtNome->setText(chosen.data(Qt::EditRole).toString());
            nameCompleter->popup()->hide();
            txtNome_KeyPress(13);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmQuelvar::setWorkbookSink(std::function<void(std::shared_ptr<chart::Workbook>, const QString&)> sink)
{
    m_workbookSink = std::move(sink);
}

void frmQuelvar::report(const QString& message)
{
    m_messages->tell(this, QStringLiteral("Quelvar"), message, ui::Messages::Icon::Warning);
}

namespace {

/// The wait cursor while it lives, whatever way the scope is left.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { restore(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    void restore()
    {
        if (m_set)
            QApplication::restoreOverrideCursor();
        m_set = false;
    }

private:
    bool m_set = true;
};

} // namespace

void frmQuelvar::cmdCalcular_Click()
{
    // A slot lets no exception through to Qt's event loop: what the export did not
    // report itself is told like any failed export.
    try {
        exportAndShow();
    } catch (const store::DataError& e) {
        report(QStringLiteral("O gráfico não pôde ser concluído.\n\n") + e.message());
    } catch (const std::exception& e) {
        report(QStringLiteral("O gráfico não pôde ser concluído.\n\n") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        report(QStringLiteral("O gráfico não pôde ser concluído."));
    }
}

void frmQuelvar::exportAndShow()
{
    // The export reads the database's rows: the row being typed is written first.
    if (!grdQuelvar->commitPending())
        return;
    WaitCursor wait;
    chart::ExportResult result;
    int added = 0;
    {
        const store::ReadSnapshot snapshot(*Data1); // the walk reads one state of the file
        result = chart::exportChart(*Data1, ExcelApp, ExcelChart);
        try {
            added = Data1->rowsAddedElsewhere();
        } catch (const store::DataError&) {
            // The walk has told what is wrong with the file, if anything.
        }
    }
    wait.restore();
    // A workbook the export built stays with the user, even when a later step failed.
    if (result.workbook) {
        if (m_workbookSink)
            m_workbookSink(result.workbook, VarNome);
        else
            showWorkbook(*result.workbook, VarNome);
    }
    // The export reads each row as the file holds it now; rows another program
    // deleted since the lookup are left out, and the user is told how many.
    QString skipped;
    if (const int n = Data1->skippedRows(); n > 0) {
        skipped = n == 1 ? QStringLiteral("1 linha do conjunto foi apagada ou retirada do conjunto por outro programa depois de lida e ficou fora do gráfico.")
                         : QStringLiteral("%1 linhas do conjunto foram apagadas ou retiradas do conjunto por outro programa depois de lidas e ficaram fora do gráfico.").arg(n);
    }
    // Rows another program added to the set since the lookup are not in the grid and
    // not in the chart: the user is told, and a new lookup takes them in.
    if (added > 0) {
        const QString more = added == 1
            ? QStringLiteral("1 linha foi incluída no conjunto por outro programa depois da consulta e ficou fora do gráfico; "
                             "consulte o conjunto de novo para incluí-la.")
            : QStringLiteral("%1 linhas foram incluídas no conjunto por outro programa depois da consulta e ficaram fora do "
                             "gráfico; consulte o conjunto de novo para incluí-las.").arg(added);
        skipped = skipped.isEmpty() ? more : skipped + QStringLiteral("\n") + more;
    }
    const QString after = skipped.isEmpty() ? QString() : QStringLiteral("\n\n") + skipped;
    if (!result.missing.isEmpty()) {
        // What to change first; the step below it only for whoever looks into it.
        QString step = result.error;
        step[0] = step[0].toLower();
        report(QStringLiteral("O gráfico não pôde ser concluído: ") + result.missing + QStringLiteral("\nPara o suporte: ")
               + step + after);
    } else if (!result.error.isEmpty()) {
        report(QStringLiteral("O gráfico não pôde ser concluído.\n\n") + result.error + after);
    }
    else if (!skipped.isEmpty())
        report(skipped);
}

namespace {

/// Posto and rio of each row of the set. The export wrote the data source's rows in
/// order, station k from row k − 1, unless its walk skipped rows another program took
/// away: then which row a station came from is not known, and no names are given.
std::vector<chartwindow::StationName> stationNames(const store::DataSource& Data1)
{
    std::vector<chartwindow::StationName> names;
    if (Data1.skippedRows() > 0)
        return names;
    const int posto = Data1.columnIndex(QStringLiteral("posto"));
    const int rio = Data1.columnIndex(QStringLiteral("rio"));
    for (int i = 0; i < Data1.recordCount(); ++i) {
        const QVector<QVariant>& values = Data1.row(i).values;
        const auto text = [&values](int c) { return c >= 0 && c < values.size() ? values[c].toString() : QString(); };
        names.push_back({text(posto).trimmed(), text(rio).trimmed()});
    }
    return names;
}

} // namespace

void frmQuelvar::showWorkbook(const chart::Workbook& book, const QString& setName)
{
    // The workbook gets a window of its own, without an owner: it stays when this one closes.
    auto* window = new chartwindow::frmWorkbook(book.shared_from_this(), setName);
    window->setStationNames(stationNames(*Data1));
    window->show();
}

} // namespace app
