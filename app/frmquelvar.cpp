// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frmquelvar.h"

#include "about/frmabout.h"
#include "about/frmhelp.h"
#include "app/databasepath.h"
#include "app/filedialogs.h"
#include "app/fonts.h"
#include "app/recentfiles.h"
#include "chart/export.h"
#include "chart/window/frmworkbook.h"
#include "chart/automation/workbook.h"
#include "series/window/frmserie.h"
#include "store/database.h"
#include "store/datasource.h"
#include "store/number.h"
#include "ui/commandbutton.h"
#include "ui/completerpopup.h"
#include "ui/grid.h"
#include "store/setname.h"
#include "ui/stationmodel.h"
#include "ui/messages.h"
#include "ui/pictures.h"
#include "ui/twips.h"
#include "store/stationfile.h"
#ifdef QUELVAR_SERVER
#include "app/serverdialog.h"
#endif
#include "store/setcopy.h"
#include "store/stationcsv.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QCompleter>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QEventLoop>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMutex>
#include <QProgressDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QSet>
#include <QStringListModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <limits>
#include <optional>

namespace app {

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

/// Points the data source at another set for one refresh; unless kept, the set name it
/// had is put back when the scope is left, whatever way it is left.
class SetNameChange {
public:
    SetNameChange(store::DataSource& source, const QString& name)
        : m_source(source)
        , m_before(source.recordSource())
    {
        m_source.setRecordSource(name);
    }
    ~SetNameChange()
    {
        if (!m_kept)
            m_source.setRecordSource(m_before);
    }
    SetNameChange(const SetNameChange&) = delete;
    SetNameChange& operator=(const SetNameChange&) = delete;
    void keep() { m_kept = true; }

private:
    store::DataSource& m_source;
    const QString m_before;
    bool m_kept = false;
};

} // namespace

frmQuelvar::frmQuelvar(QWidget* parent)
    : QMainWindow(parent)
    , m_messages(&ui::messageBoxes())
    , m_dialogs(&qtFileDialogs())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Quelvar das Vazões Extremas"));
    setWindowIcon(ui::programIconSet());

    setUpFileMenu();
    setUpHelpMenu();
    setUpControls();

    // The client area below the menu bar is 7380 × 4695 twips, its corner at (2550, 855).
    const int menuHeight = menuBar()->sizeHint().height();
    setGeometry(ui::twips(2550), ui::twips(855) - menuHeight, ui::twips(7380), ui::twips(4695) + menuHeight);
    txtNome->setFocus();
}

frmQuelvar::~frmQuelvar() = default;

void frmQuelvar::setUpHelpMenu()
{
    mnuAjuda = menuBar()->addMenu(QStringLiteral("&Ajuda"));
    mnuAjuda->setObjectName(QStringLiteral("mnuAjuda"));
    mnuConteudo = mnuAjuda->addAction(QStringLiteral("&Conteúdo"));
    mnuConteudo->setObjectName(QStringLiteral("mnuConteudo"));
    mnuConteudo->setShortcut(QKeySequence::HelpContents); // F1
    mnuConteudo->setShortcutContext(Qt::ApplicationShortcut);
    connect(mnuConteudo, &QAction::triggered, this, &frmQuelvar::mnuConteudo_Click);
    mnusobre = mnuAjuda->addAction(QStringLiteral("&Sobre"));
    mnusobre->setObjectName(QStringLiteral("mnusobre"));
    connect(mnusobre, &QAction::triggered, this, &frmQuelvar::mnusobre_Click);
}

void frmQuelvar::setUpControls()
{
    auto* client = new QWidget(this);
    setCentralWidget(client);

    lblNome = new QLabel(QStringLiteral("Nome da Quelvar:"), client);
    lblNome->setObjectName(QStringLiteral("lblNome"));
    lblNome->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ui::placeTwips(lblNome, 240, 360, 2055, 255);

    txtNome = new QLineEdit(client);
    txtNome->setObjectName(QStringLiteral("txtNome"));
    txtNome->setAccessibleName(QStringLiteral("Nome da Quelvar"));
    // A set name has no length limit of its own: a pasted name is taken whole, not cut
    // at the box's usual 32767 characters.
    txtNome->setMaxLength(std::numeric_limits<int>::max());
    ui::placeTwips(txtNome, 240, 600, 2895, 285);
    connect(txtNome, &QLineEdit::returnPressed, this, &frmQuelvar::lookUpSet);
    connect(txtNome, &QLineEdit::textEdited, this, &frmQuelvar::offerSetNames);
    lblNome->setBuddy(txtNome);
    m_setNames = new QStringListModel(this);
    nameCompleter = new QCompleter(m_setNames, this);
    nameCompleter->setObjectName(QStringLiteral("nameCompleter"));
    nameCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    nameCompleter->setCompletionMode(QCompleter::PopupCompletion);
    nameCompleter->setModelSorting(QCompleter::UnsortedModel);
    nameCompleter->setPopup(new ui::CompleterPopup(txtNome)); // dead keys work with the list open
    txtNome->setCompleter(nameCompleter);
    nameCompleter->popup()->installEventFilter(this); // Enter in the list is Enter in the box

    Data1 = new store::DataSource(this);
    Data1->setObjectName(QStringLiteral("Data1"));
    grdQuelvar = new ui::Grid(*Data1, client);
    grdQuelvar->setObjectName(QStringLiteral("grdQuelvar"));
    // A server's news (read only, connection lost and made again) are kept in sight in the
    // status area instead of a box to close; a file's are told in a box as before.
    grdQuelvar->setNoticeShown([this](const QString& text) {
        if (!isServerDatabase(Data1->databaseName()))
            return false;
        showNotice(text);
        return true;
    });
    // The grid keeps the program's dialog font: 8.25 pt, as data grids classically use.
    grdQuelvar->setFont(dialogFont());
    ui::placeTwips(grdQuelvar, 600, 1320, 6135, 2055);
    connect(grdQuelvar, &ui::Grid::OnAddNew, this, &frmQuelvar::grdQuelvar_OnAddNew);
    // A .csv dropped on the grid is imported into the set, a .mdb opened, a file of the
    // water agency's portal (.zip, or its daily flows) opened in a series window.
    grdQuelvar->view()->setAcceptDrops(true);
    grdQuelvar->view()->viewport()->setAcceptDrops(true);
    grdQuelvar->view()->viewport()->installEventFilter(this);

    cmdCancelar = new ui::CommandButton(QStringLiteral("&Sair"), client);
    cmdCancelar->setObjectName(QStringLiteral("cmdCancelar"));
    ui::placeTwips(cmdCancelar, 600, 3960, 1215, 495);
    connect(cmdCancelar, &QPushButton::clicked, this, &frmQuelvar::cmdCancelar_Click);

    cmdCalcular = new ui::CommandButton(QStringLiteral("&Exibir Gráfico"), client);
    cmdCalcular->setObjectName(QStringLiteral("cmdCalcular"));
    ui::placeTwips(cmdCalcular, 1920, 3960, 1215, 495);
    connect(cmdCalcular, &QPushButton::clicked, this, &frmQuelvar::cmdCalcular_Click);
    // Neither button is pressed by Enter or Escape from another control. Each is named
    // by its caption, as a screen reader reads it.
    for (QPushButton* b : {cmdCancelar, cmdCalcular}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setAccessibleName(b->text().remove(QLatin1Char('&')));
    }

    lblVantoril = new QLabel(QStringLiteral("Vantoril"), client);
    lblVantoril->setObjectName(QStringLiteral("lblVantoril"));
    lblVantoril->setFont(arialFont(27.75, true));
    lblVantoril->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui::placeTwips(lblVantoril, 3375, 225, 2940, 690);

    imgLogo = new QLabel(client);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setPixmap(QPixmap::fromImage(ui::logoBitmap()));
    imgLogo->setScaledContents(true);
    ui::placeTwips(imgLogo, 6390, 225, 660, 675);

    for (QLabel* l : {lblNome, lblVantoril, imgLogo})
        l->setFocusPolicy(Qt::NoFocus);
    setTabOrder(txtNome, grdQuelvar);
    setTabOrder(grdQuelvar, cmdCancelar);
    setTabOrder(cmdCancelar, cmdCalcular);
    setTabOrder(cmdCalcular, txtNome);
}

QString frmQuelvar::VarNome() const
{
    return Data1->recordSource();
}

namespace {

/// A server's database being opened on a thread of its own: what the thread made, once it
/// is done. Kept by the thread as well, so that an open given up ends there by itself.
struct ServerOpen {
    std::unique_ptr<store::StationEngine> engine;
    std::optional<QString> error;
    QMutex lock;
    QStringList notices; ///< under `lock`
    std::atomic<bool> done{false};
};

} // namespace

std::unique_ptr<store::StationEngine> frmQuelvar::connectServer(const QString& path, QStringList& notices)
{
    auto open = std::make_shared<ServerOpen>();
    open->engine = store::engineFor(path);
    ServerOpen* state = open.get();
    open->engine->notice = [state](const QString& text) {
        const QMutexLocker locker(&state->lock);
        state->notices << text;
    };
    // The connection is used by the thread alone until the thread is over.
    QThread* worker = QThread::create([open] {
        try {
            open->engine->open(QStringLiteral("Não foi possível ler o conjunto \"\""));
        } catch (const store::DataError& e) {
            open->error = e.message();
        }
        open->done = true;
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    QEventLoop loop;
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);

    const bool barShown = lblAviso && statusBar()->isVisibleTo(this);
    const QString noticeBefore = lblAviso ? lblAviso->text() : QString();
    const QString connecting = QStringLiteral("Conectando a %1…").arg(shownDatabaseName(path));
    showNotice(connecting);
    WaitCursor busy;
    worker->start();
    // For half a second the window is only repainted; then a dialog lets the user give up.
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    bool cancelled = false;
    if (!open->done) {
        QProgressDialog progress(connecting, QStringLiteral("Cancelar"), 0, 0, isVisible() ? this : nullptr);
        progress.setObjectName(QStringLiteral("dlgConectando"));
        progress.setWindowTitle(QStringLiteral("Quelvar"));
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumDuration(0);
        connect(&progress, &QProgressDialog::canceled, &loop, [&] {
            cancelled = true;
            loop.quit();
        });
        busy.restore();
        progress.show();
        if (!open->done)
            loop.exec();
    }
    lblAviso->setText(noticeBefore);
    lblAviso->setAccessibleName(noticeBefore);
    statusBar()->setVisible(barShown);
    fitNotice();
    if (cancelled && !open->done) {
        // The thread drops its connection once it is over; the program, when it ends first, waits for it.
        connect(qApp, &QCoreApplication::aboutToQuit, worker, [worker] { worker->wait(); });
        return nullptr;
    }
    if (open->error)
        throw store::DataError(*open->error);
    {
        const QMutexLocker locker(&open->lock);
        notices = open->notices;
    }
    return std::move(open->engine);
}

void frmQuelvar::loadDatabase(const QString& path)
{
    std::unique_ptr<store::StationEngine> engine;
    QStringList notices;
    if (isServerDatabase(path)) {
        engine = connectServer(path, notices);
        if (!engine)
            throw store::DataError(QStringLiteral("A conexão com %1 foi cancelada.").arg(shownDatabaseName(path)));
    }
    useDatabase(path, std::move(engine), notices);
}

void frmQuelvar::useDatabase(const QString& path, std::unique_ptr<store::StationEngine> engine, const QStringList& notices)
{
    Data1->setDatabaseName(path);
    if (engine)
        Data1->setEngine(std::move(engine));
    Data1->setRecordSource(QString());
    Data1->refresh();
    cmdCalcular->setEnabled(false);
    // The file in use is shown where the user looks for the set, not in the caption; a
    // server, which other users change as well, in the caption too (without its password).
    const QString shown = QStringLiteral("Banco de dados: %1").arg(shownDatabaseName(path));
    if (lblAviso && !isServerDatabase(path)) {
        lblAviso->clear();
        statusBar()->hide();
        fitNotice();
    }
    setWindowTitle(isServerDatabase(path)
                       ? QStringLiteral("Quelvar das Vazões Extremas — %1").arg(shownDatabaseName(path))
                       : QStringLiteral("Quelvar das Vazões Extremas"));
    for (QWidget* w : std::initializer_list<QWidget*>{txtNome, grdQuelvar->captionBar()}) {
        w->setToolTip(shown);
        w->setStatusTip(shown);
    }
    for (const QString& notice : notices)
        showNotice(notice);
}

void frmQuelvar::setUpFileMenu()
{
    // Alt+A stays with "Ajuda": this menu's key is R.
    mnuArquivo = menuBar()->addMenu(QStringLiteral("A&rquivo"));
    mnuArquivo->setObjectName(QStringLiteral("mnuArquivo"));
    mnuAbrir = mnuArquivo->addAction(QStringLiteral("&Abrir banco…"));
    mnuAbrir->setObjectName(QStringLiteral("mnuAbrir"));
    mnuAbrir->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(mnuAbrir, &QAction::triggered, this, &frmQuelvar::mnuAbrir_Click);
#ifdef QUELVAR_SERVER
    mnuServidor = mnuArquivo->addAction(QStringLiteral("Servi&dor PostgreSQL…"));
    mnuServidor->setObjectName(QStringLiteral("mnuServidor"));
    connect(mnuServidor, &QAction::triggered, this, &frmQuelvar::mnuServidor_Click);
#endif
    mnuNovo = mnuArquivo->addAction(QStringLiteral("&Novo banco…"));
    mnuNovo->setObjectName(QStringLiteral("mnuNovo"));
    mnuNovo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(mnuNovo, &QAction::triggered, this, &frmQuelvar::mnuNovo_Click);
    mnuArquivo->addSeparator();
    for (int i = 0; i < RecentFiles::kept; ++i) {
        QAction* recent = mnuArquivo->addAction(QString());
        recent->setObjectName(QStringLiteral("mnuRecente%1").arg(i));
        recent->setVisible(false);
        connect(recent, &QAction::triggered, this, [this, i] { mnuRecente_Click(i); });
        mnuRecente << recent;
    }
    mnuArquivo->addSeparator();
    mnuImportar = mnuArquivo->addAction(QStringLiteral("&Importar CSV…"));
    mnuImportar->setObjectName(QStringLiteral("mnuImportar"));
    connect(mnuImportar, &QAction::triggered, this, &frmQuelvar::mnuImportar_Click);
    mnuExportar = mnuArquivo->addAction(QStringLiteral("&Exportar CSV…"));
    mnuExportar->setObjectName(QStringLiteral("mnuExportar"));
    connect(mnuExportar, &QAction::triggered, this, &frmQuelvar::mnuExportar_Click);
    mnuArquivo->addSeparator();
    mnuSair = mnuArquivo->addAction(QStringLiteral("&Sair"));
    mnuSair->setObjectName(QStringLiteral("mnuSair"));
    connect(mnuSair, &QAction::triggered, this, &frmQuelvar::cmdCancelar_Click);

    // A station's daily series, beside the CSV import, before the separator above Sair.
    mnuImportarSerie = new QAction(QStringLiteral("Im&portar série da ANA…"), mnuArquivo);
    mnuImportarSerie->setObjectName(QStringLiteral("mnuImportarSerie"));
    const QList<QAction*> fileActions = mnuArquivo->actions();
    const qsizetype sair = fileActions.indexOf(mnuSair);
    mnuArquivo->insertAction(sair > 0 ? fileActions[sair - 1] : mnuSair, mnuImportarSerie);
    connect(mnuImportarSerie, &QAction::triggered, this, &frmQuelvar::mnuImportarSerie_Click);
    // Another program may have opened a database meanwhile: the list is read when shown.
    connect(mnuArquivo, &QMenu::aboutToShow, this, &frmQuelvar::showRecent);
    showRecent();
}

void frmQuelvar::showRecent()
{
    const QStringList paths = RecentFiles::paths();
    for (int i = 0; i < mnuRecente.size(); ++i) {
        QAction* item = mnuRecente[i];
        item->setVisible(i < paths.size());
        if (i < paths.size()) {
            QString shown = shownDatabaseName(paths[i]);
            shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
            item->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
            item->setData(paths[i]);
        }
    }
}

QString frmQuelvar::databaseFolder() const
{
    const QString path = Data1->databaseName();
    return path.isEmpty() || isServerDatabase(path) ? QDir::homePath() : QFileInfo(path).absolutePath();
}

void frmQuelvar::setFileDialogs(FileDialogs& dialogs)
{
    m_dialogs = &dialogs;
}

bool frmQuelvar::openDatabase(const QString& chosen)
{
    // The row being typed belongs to the file now open: it is written there first.
    if (!grdQuelvar->commitPending())
        return false;
    const bool server = isServerDatabase(chosen);
    const QString path = server ? keptServerUri(chosen) : QFileInfo(chosen).absoluteFilePath();
    const QString shown = shownDatabaseName(path);
    if (!server && !QFileInfo::exists(path)) {
        report(QStringLiteral("O arquivo\n%1\nnão existe.").arg(shown));
        return false;
    }
    // An Access file of the old program is offered for conversion, as at start-up.
    const Preparation ready = prepareDatabase(path, *m_messages, this);
    if (!ready.proceed) {
        if (!ready.error.isEmpty())
            report(ready.error);
        return false;
    }
    // The file is tried first on a connection of its own: one the program cannot use
    // leaves the window on the database it had. A server is connected to away from the
    // window, which the user may give up; the connection made is the one used.
    std::unique_ptr<store::StationEngine> engine;
    QStringList notices;
    try {
        if (server) {
            engine = connectServer(path, notices);
            if (!engine)
                return false; // given up: the database open stays as it was
        } else {
            store::DataSource probe;
            probe.setDatabaseName(path);
            probe.setRecordSource(QString());
            probe.refresh();
        }
    } catch (const store::DataError& e) {
        report((server ? QStringLiteral("O servidor\n%1\nnão pôde ser aberto como banco de postos.\n\n%2")
                       : QStringLiteral("O arquivo\n%1\nnão pôde ser aberto como banco de postos.\n\n%2"))
                   .arg(shown, e.message()));
        return false;
    }

    const QString before = Data1->databaseName();
    grdQuelvar->forgetHistory(); // what was done in the other file is not undone in this one
    m_gravado = Answer::NotAsked;
    txtNome->clear();
    m_setNames->setStringList({});
    try {
        useDatabase(path, std::move(engine), notices);
    } catch (const store::DataError& e) {
        report((server ? QStringLiteral("O servidor\n%1\nnão pôde ser aberto.\n\n%2")
                       : QStringLiteral("O arquivo\n%1\nnão pôde ser aberto.\n\n%2"))
                   .arg(shown, e.message()));
        try {
            loadDatabase(before);
        } catch (const store::DataError&) {
            // The message above says what happened; the grid keeps the rows it showed.
        }
        return false;
    }
    RecentFiles::add(path);
    showRecent();
    txtNome->setFocus();
    return true;
}

void frmQuelvar::mnuAbrir_Click()
{
    if (!grdQuelvar->commitPending())
        return;
    const QString path = m_dialogs->openDatabase(this, databaseFolder());
    if (!path.isEmpty())
        openDatabase(path);
}

void frmQuelvar::mnuServidor_Click()
{
#ifdef QUELVAR_SERVER
    if (!grdQuelvar->commitPending())
        return;
    const QString uri = askServer(this);
    if (!uri.isEmpty())
        openDatabase(uri);
#endif
}

void frmQuelvar::mnuNovo_Click()
{
    if (!grdQuelvar->commitPending())
        return;
    QString path = m_dialogs->newDatabase(this, databaseFolder());
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".mdb");
    path = QFileInfo(path).absoluteFilePath();
    // Never over an existing file: the creation itself refuses one, even one made meanwhile.
    const std::string error = store::stationfile::createDatabase(QFile::encodeName(path).toStdString());
    if (!error.empty()) {
        report(QStringLiteral("O banco de dados não foi criado:\n%1").arg(QString::fromStdString(error)));
        return;
    }
    openDatabase(path);
}

void frmQuelvar::mnuRecente_Click(int index)
{
    if (index < 0 || index >= mnuRecente.size())
        return;
    const QString path = mnuRecente[index]->data().toString();
    if (!isServerDatabase(path) && !QFileInfo::exists(path)) {
        RecentFiles::remove(path);
        showRecent();
        report(QStringLiteral("O arquivo\n%1\nnão existe mais e foi retirado da lista dos bancos recentes.")
                   .arg(QDir::toNativeSeparators(path)));
        return;
    }
    openDatabase(path);
}

void frmQuelvar::mnuImportar_Click()
{
    if (!grdQuelvar->commitPending())
        return;
    const QString file = m_dialogs->openCsv(this, databaseFolder());
    if (!file.isEmpty())
        importCsv(file, false);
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

std::optional<QString> frmQuelvar::readSet(const QString& name)
{
    // The set name is the data source's alone: it names the set only once its rows are
    // read. A refused refresh leaves the grid on the set it showed, and the name with it,
    // so the title of the next chart and the rows typed next stay with that set.
    SetNameChange change(*Data1, name);
    try {
        Data1->refresh();
    } catch (const store::DataError& e) {
        return e.message();
    }
    change.keep();
    return std::nullopt;
}

bool frmQuelvar::selectSet(const QString& name)
{
    if (const std::optional<QString> failure = readSet(name)) {
        report(*failure);
        return false;
    }
    return true;
}

void frmQuelvar::lookUpSet()
{
    // The row being typed is written before the grid shows another set; if it cannot
    // be, the lookup waits and the row stays for the user to correct.
    if (!grdQuelvar->commitPending())
        return;
    const QString before = VarNome();
    const QString name = store::setName(txtNome->text());
    if (!selectSet(name))
        return;
    if (Data1->recordCount() == 0) {
        // Another program may have stored the name with its accents apart from the
        // letters: that set is the one meant, and keeps the name as the file has it.
        const QString decomposed = store::decomposedSetName(name);
        if (decomposed != name && (!selectSet(decomposed) || (Data1->recordCount() == 0 && !selectSet(name)))) {
            // The grid shows an empty set of this lookup's by now: the one it showed
            // before comes back, unless the file refuses that too (the user was told
            // why the lookup failed; the name stays that of the rows shown).
            readSet(before);
            return;
        }
    }
    if (Data1->recordCount() != 0) {
        grdQuelvar->setFocus();
        grdQuelvar->setCol(1);
        cmdCalcular->setEnabled(true);
        return;
    }
    m_gravado = m_messages->askYesNo(this, QStringLiteral("Alerta"), QStringLiteral("Quelvar não encontrada. Incluir?"),
                                     ui::Messages::Icon::None, ui::Messages::Default::Yes)
                    ? Answer::Yes
                    : Answer::No;
    if (m_gravado == Answer::No) {
        txtNome->setText(QString());
        txtNome->setFocus();
        return;
    }
    grdQuelvar->setCol(0);
    grdQuelvar->setText(VarNome());
    grdQuelvar->setFocus();
    grdQuelvar->setCol(1);
    cmdCalcular->setEnabled(true);
}

void frmQuelvar::grdQuelvar_OnAddNew()
{
    grdQuelvar->setCol(0);
    grdQuelvar->setText(VarNome());
    grdQuelvar->setCol(1);
    // The grid then opens the editor in `posto`, where the key that started the row lands.
}

namespace {

QString rowsText(std::size_t n)
{
    return n == 1 ? QStringLiteral("1 linha") : QStringLiteral("%1 linhas").arg(n);
}

QString quotedName(const QString& name)
{
    return QStringLiteral("\"%1\"").arg(name);
}

} // namespace

void frmQuelvar::showNotice(const QString& text)
{
    if (!lblAviso) {
        lblAviso = new QLabel(this);
        lblAviso->setObjectName(QStringLiteral("lblAviso"));
        // A notice names the server by its whole address: it wraps rather than being cut
        // at the window's edge.
        lblAviso->setWordWrap(true);
        statusBar()->addPermanentWidget(lblAviso, 1);
    }
    lblAviso->setText(text);
    // What a screen reader reads is the notice itself.
    lblAviso->setAccessibleName(text);
    statusBar()->show();
    fitNotice();
}

void frmQuelvar::fitNotice()
{
    // Below the buttons (their foot at 4455 twips) the client area keeps room for one
    // short notice; a notice of more lines makes the window as much taller, so that it
    // covers no button and is read whole.
    if (!lblAviso || isMaximized() || isFullScreen())
        return;
    const int menuHeight = menuBar()->sizeHint().height();
    const int designed = ui::twips(4695) + menuHeight;
    int wanted = designed;
    lblAviso->setMinimumHeight(0);
    if (statusBar()->isVisibleTo(this) && !lblAviso->text().isEmpty()) {
        // The status bar spans the window, less its size grip and margins.
        const int width = std::max(1, this->width() - 24);
        lblAviso->setMinimumHeight(lblAviso->heightForWidth(width));
        wanted = std::max(designed, menuHeight + ui::twips(4455) + 2 + statusBar()->sizeHint().height());
    }
    if (height() != wanted)
        resize(this->width(), wanted);
}

bool frmQuelvar::onlyForFiles()
{
    if (!isServerDatabase(Data1->databaseName()))
        return false;
    report(QStringLiteral("Esta função trabalha só com bancos em arquivo. Para um servidor PostgreSQL, use o quelvar-db."));
    return true;
}

bool frmQuelvar::importCsv(const QString& file, bool ask)
{
    const bool server = isServerDatabase(Data1->databaseName());
    // The rows go to the file after the one being typed, which is written first.
    if (!grdQuelvar->commitPending())
        return false;
    const QString name = QFileInfo(file).fileName();
    const std::string csv = QFile::encodeName(file).toStdString();
    store::csv::ImportOptions options;
    options.set = VarNome().toStdString();
    // The tool's reasons, without its command-line options: here the file is what changes.
    const auto refusal = [&name](const store::csv::ImportResult& r) {
        QString text = QStringLiteral("O arquivo %1 não foi importado; nada foi gravado.\n\n%2")
                           .arg(quotedName(name), QString::fromStdString(r.error));
        if (r.optionHint.find("--decimal") != std::string::npos)
            text += QStringLiteral(".\n\nEscreva no arquivo um dos números com as casas decimais que mostrem o "
                                   "separador (por exemplo 1.432,0 ou 1432.0).");
        return text;
    };
    if (ask) {
        const store::csv::ImportResult checked = store::csv::checkImportFile(csv, options);
        if (!checked.error.empty()) {
            report(refusal(checked));
            return false;
        }
        const QString question = QStringLiteral("Importar %1 do arquivo %2 para o conjunto %3?")
                                     .arg(checked.imported == 1 ? QStringLiteral("a 1 linha")
                                                                : QStringLiteral("as %1 linhas").arg(checked.imported),
                                          quotedName(name), quotedName(VarNome()));
        if (!m_messages->askYesNo(this, QStringLiteral("Importar CSV"), question, ui::Messages::Icon::Question,
                                  ui::Messages::Default::Yes))
            return false;
    }
    // A user who may only read is refused before anything is read or written.
    if (server && !Data1->writable()) {
        report(QStringLiteral("O arquivo %1 não foi importado; nada foi gravado.\n\nEste usuário só tem permissão de "
                              "leitura em %2.")
                   .arg(quotedName(name), shownDatabaseName(Data1->databaseName())));
        return false;
    }

    WaitCursor wait;
    store::csv::ImportResult result;
    if (server) {
        // The file's own import checks and reads the CSV into a private file; its rows then
        // go to the server in one write, all or none.
        QTemporaryDir scratch;
        const std::string copy = QFile::encodeName(scratch.filePath(QStringLiteral("quelvar.mdb"))).toStdString();
        QVector<QVariantMap> rows;
        if (!scratch.isValid())
            result.error = QStringLiteral("não foi possível criar uma pasta temporária (%1)")
                               .arg(scratch.errorString())
                               .toStdString();
        if (result.error.empty())
            result.error = store::csv::createDatabase(copy);
        if (result.error.empty())
            result = store::csv::importStationsFromFile(copy, csv, options);
        if (result.error.empty())
            result.error = store::readFileRows(copy, rows);
        if (result.error.empty()) {
            try {
                Data1->writeBatch({}, {}, rows);
            } catch (const store::DataError& e) {
                wait.restore();
                report(QStringLiteral("O arquivo %1 não foi importado; nada foi gravado.\n\n%2")
                           .arg(quotedName(name), e.message()));
                return false;
            }
        }
    } else {
        result = store::csv::importStationsFromFile(QFile::encodeName(Data1->databaseName()).toStdString(), csv, options);
    }
    wait.restore();
    if (!result.error.empty()) {
        report(refusal(result));
        return false;
    }
    if (selectSet(VarNome()) && Data1->recordCount() > 0)
        cmdCalcular->setEnabled(true);

    QStringList told{QStringLiteral("%1 importadas do arquivo %2 para o conjunto %3.")
                         .arg(rowsText(result.imported), quotedName(name), quotedName(VarNome()))};
    if (result.imported == 1)
        told[0].replace(QStringLiteral("importadas"), QStringLiteral("importada"));
    if (result.encoding == store::csv::Encoding::Windows1252)
        told << QStringLiteral("O arquivo não está em UTF-8; foi lido como Windows-1252.");
    if (result.otherSetRows > 0) {
        QStringList names;
        for (const std::string& n : result.otherSets)
            names << quotedName(QString::fromStdString(n));
        if (result.otherSets.size() == store::csv::ImportResult::otherSetsShown)
            names << QStringLiteral("…");
        const bool one = result.otherSetRows == 1;
        told << QStringLiteral("%1 do arquivo %2 de outro conjunto (%3) e %4 no conjunto %5.")
                    .arg(rowsText(result.otherSetRows), one ? QStringLiteral("era") : QStringLiteral("eram"),
                         names.join(QStringLiteral(", ")), one ? QStringLiteral("foi gravada") : QStringLiteral("foram gravadas"),
                         quotedName(VarNome()));
    }
    m_messages->tell(this, QStringLiteral("Quelvar"), told.join(QStringLiteral("\n\n")), ui::Messages::Icon::None);
    return true;
}

void frmQuelvar::mnuExportar_Click()
{
    const bool server = isServerDatabase(Data1->databaseName());
    // The export reads the file: the row being typed is written first.
    if (!grdQuelvar->commitPending())
        return;
    const QString suggested = QDir(databaseFolder()).filePath((VarNome().isEmpty() ? QStringLiteral("quelvar") : VarNome())
                                                              + QStringLiteral(".csv"));
    const QString file = m_dialogs->saveCsv(this, suggested);
    if (file.isEmpty())
        return;
    std::string database = QFile::encodeName(Data1->databaseName()).toStdString();
    const std::string target = QFile::encodeName(file).toStdString();
    const QString failed = QStringLiteral("O conjunto %1 não foi exportado.\n\n%2");
    if (!server && QFileInfo(file).canonicalFilePath() == QFileInfo(Data1->databaseName()).canonicalFilePath()) {
        report(failed.arg(quotedName(VarNome()), QStringLiteral("O arquivo CSV escolhido é o próprio banco de dados.")));
        return;
    }
    WaitCursor wait;
    // A server's set is copied, as it is now, to a private file that is exported as any file is.
    std::optional<QTemporaryDir> scratch;
    store::csv::ExportResult result;
    if (server) {
        scratch.emplace();
        database = QFile::encodeName(scratch->filePath(QStringLiteral("quelvar.mdb"))).toStdString();
        if (!scratch->isValid()) {
            result.error = QStringLiteral("não foi possível criar uma pasta temporária (%1)")
                               .arg(scratch->errorString())
                               .toStdString();
        } else {
            try {
                result.error = store::copySetToFile(*Data1, database);
            } catch (const store::DataError& e) {
                result.error = e.what();
            }
        }
    }
    if (result.error.empty())
        result = store::csv::exportStations(database, VarNome().toStdString());
    // The dialog asked before an existing file is replaced.
    const std::string written = result.error.empty() ? store::csv::writeFile(target, result.csv, true) : result.error;
    wait.restore();
    if (!written.empty()) {
        report(failed.arg(quotedName(VarNome()), QString::fromStdString(written)));
        return;
    }
    QStringList told{QStringLiteral("%1 do conjunto %2 %3 para o arquivo\n%4")
                         .arg(rowsText(result.exported), quotedName(VarNome()),
                              result.exported == 1 ? QStringLiteral("exportada") : QStringLiteral("exportadas"),
                              QDir::toNativeSeparators(file))};
    constexpr int shown = 10;
    for (std::size_t i = 0; i < result.warnings.size() && i < shown; ++i)
        told << QStringLiteral("Aviso: ") + QString::fromStdString(result.warnings[i]);
    if (result.warnings.size() > shown)
        told << QStringLiteral("e mais %1 avisos").arg(result.warnings.size() - shown);
    m_messages->tell(this, QStringLiteral("Quelvar"), told.join(QLatin1Char('\n')), ui::Messages::Icon::None);
}

QString frmQuelvar::droppedFile(const QEvent* event)
{
    const QMimeData* data = static_cast<const QDropEvent*>(event)->mimeData();
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().first().isLocalFile())
        return {};
    const QString file = data->urls().first().toLocalFile();
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("mdb") || suffix == QLatin1String("zip"))
        return file;
    return suffix == QLatin1String("txt") && isPortalSeries(file) ? file : QString();
}

bool frmQuelvar::isPortalSeries(const QString& file)
{
    // The water agency's download is a .zip, or its file of daily flows: a free-text
    // header, then the line of titles that begins "EstacaoCodigo;".
    if (QFileInfo(file).suffix().toLower() == QLatin1String("zip"))
        return true;
    QFile text(file);
    if (!text.open(QIODevice::ReadOnly))
        return false;
    for (int line = 0; line < 64 && !text.atEnd(); ++line)
        if (text.readLine(4096).startsWith("EstacaoCodigo;"))
            return true;
    return false;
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
        Data1->stopReconnecting();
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
    Data1->stopReconnecting();
    event->accept();
}

void frmQuelvar::setMessages(ui::Messages& messages)
{
    m_messages = &messages;
    grdQuelvar->setMessages(messages);
}

bool frmQuelvar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grdQuelvar->view()->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            if (!droppedFile(event).isEmpty()) {
                static_cast<QDropEvent*>(event)->acceptProposedAction();
                return true;
            }
            break;
        case QEvent::Drop:
            if (const QString file = droppedFile(event); !file.isEmpty()) {
                static_cast<QDropEvent*>(event)->acceptProposedAction();
                // After the drop's own handling: the source is not kept waiting on a question.
                QTimer::singleShot(0, this, [this, file] {
                    if (isPortalSeries(file)) { // a station's daily flows, from the water agency's portal
                        if (serieswindow::frmSerie* window = openSeries(file))
                            window->show();
                    }
                    else if (QFileInfo(file).suffix().toLower() == QLatin1String("mdb"))
                        openDatabase(file);
                    else
                        importCsv(file, true);
                });
                return true;
            }
            break;
        default: break;
        }
    }
    if (watched == nameCompleter->popup() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The name chosen in the list goes into the box and is looked up at once,
            // as Enter in the box does.
            const QModelIndex chosen = nameCompleter->popup()->currentIndex();
            if (chosen.isValid())
                txtNome->setText(chosen.data(Qt::EditRole).toString());
            nameCompleter->popup()->hide();
            lookUpSet();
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
        result = chart::exportChart(*Data1);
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
            m_workbookSink(result.workbook, VarNome());
        else
            showWorkbook(*result.workbook, VarNome());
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

void frmQuelvar::mnuImportarSerie_Click()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Importar série da ANA"), QString(),
        QStringLiteral("Séries de vazões da ANA (*.zip *.csv *.txt *.ZIP *.CSV *.TXT);;Todos os arquivos (*)"));
    if (path.isEmpty())
        return;
    if (serieswindow::frmSerie* window = openSeries(path))
        window->show();
}

serieswindow::frmSerie* frmQuelvar::openSeries(const QString& path)
{
    if (onlyForFiles())
        return nullptr;
    auto* window = new serieswindow::frmSerie(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setMessages(*m_messages);
    window->setDatabase(Data1->databaseName());
    window->setUseStation([this](const serieswindow::StationFromSeries& s) { return useStationFromSeries(s); });
    if (!window->open(path)) {
        delete window;
        return nullptr;
    }
    return window;
}

bool frmQuelvar::useStationFromSeries(const serieswindow::StationFromSeries& station)
{
    // The row goes where the user sees it: into the set the grid shows.
    if (Data1->databaseName().isEmpty() || !cmdCalcular->isEnabled()) {
        report(QStringLiteral("Nenhum conjunto está aberto para receber o posto.\n"
                              "Digite o nome da Quelvar na janela principal, tecle Enter e use a vazão de novo."));
        return false;
    }
    if (!grdQuelvar->commitPending())
        return false;
    const QString flow = store::formatValue(station.vazao);
    const QModelIndex current = grdQuelvar->view()->currentIndex();
    if (current.isValid() && current.row() < Data1->recordCount()) {
        const store::Row row = Data1->row(current.row());
        const auto text = [&row, this](const QString& column) {
            const int c = Data1->columnIndex(column);
            return c >= 0 && c < row.values.size() ? store::formatValue(row.values[c]) : QString();
        };
        const QString old = text(QStringLiteral("vazao"));
        const QString question =
            QStringLiteral("O posto \"%1\"%2 está selecionado no conjunto.\nTrocar a vazão dele (%3) por %4 m³/s?\n\n"
                           "Com \"Não\", o posto %5 entra no conjunto como uma linha nova.")
                .arg(text(QStringLiteral("posto")),
                     text(QStringLiteral("rio")).isEmpty() ? QString() : QStringLiteral(" (rio %1)").arg(text(QStringLiteral("rio"))),
                     old.isEmpty() ? QStringLiteral("vazia") : old + QStringLiteral(" m³/s"), flow, station.posto);
        if (m_messages->askYesNo(this, QStringLiteral("Quelvar"), question, ui::Messages::Icon::Question,
                                 ui::Messages::Default::No)) {
            const QVector<store::DataSource::RowUpdate> updates{{current.row(), {{QStringLiteral("vazao"), station.vazao}}}};
            return grdQuelvar->writeRows(updates, {}, QStringLiteral("a troca da vazão"), 4);
        }
    }
    QVariantMap row{{QStringLiteral("nome"), VarNome()}, {QStringLiteral("vazao"), station.vazao}};
    if (!station.posto.isEmpty())
        row.insert(QStringLiteral("posto"), station.posto);
    if (!station.rio.isEmpty())
        row.insert(QStringLiteral("rio"), station.rio);
    if (station.area)
        row.insert(QStringLiteral("area"), *station.area);
    return grdQuelvar->writeRows({}, {row}, QStringLiteral("a inclusão do posto"), 1);
}

} // namespace app
