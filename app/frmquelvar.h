// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QCompleter;
class QStringListModel;
class QPushButton;

namespace store {
class DataSource;
class StationEngine;
} // namespace store

namespace chart {
class Workbook;
} // namespace chart

namespace serieswindow {
class frmSerie;
struct StationFromSeries;
} // namespace serieswindow

namespace ui {
class Grid;
class Messages;
} // namespace ui

namespace app {

class FileDialogs;

/// The main window: the name box, the station grid and the two commands. It only wires
/// its controls to the data source, the grid and the export. The controls are its own:
/// each carries its member's name as its object name ("txtNome", "cmdCalcular", "Data1",
/// "mnuAbrir", "mnuRecente0"…), and the name box and the buttons an accessible name.
class frmQuelvar : public QMainWindow {
    Q_OBJECT
public:
    explicit frmQuelvar(QWidget* parent = nullptr);
    ~frmQuelvar() override;

    /// The window's load: opens the station database at `path` and selects the
    /// empty-name set, the chart button disabled. Throws store::DataError with the path
    /// and the reason when that fails.
    void loadDatabase(const QString& path);

    /// The current set's name: the one the data source selects (empty until a lookup).
    QString VarNome() const;
    /// The user's answer to "Quelvar não encontrada. Incluir?": Yes includes the new set
    /// (the old program kept 6 or 7 here); NotAsked until the question has been put.
    enum class Answer { NotAsked, Yes, No };
    Answer gravado() const { return m_gravado; }

    /// Looks up the set named in the name box, as Enter in the box (or on a name of its
    /// list) does: the row being typed is written first; a set with rows is shown, an
    /// unknown name asks whether to include it.
    void lookUpSet();
    void grdQuelvar_OnAddNew();
    void cmdCalcular_Click();
    void cmdCancelar_Click();
    void mnusobre_Click();
    void mnuConteudo_Click();
    /// Asks for a portal file (.zip or .csv) and opens its "Série do posto" window.
    void mnuImportarSerie_Click();
    /// Opens the "Série do posto" window of a portal file, its series kept in the
    /// database; returns the window, or null when the file was refused (and told).
    serieswindow::frmSerie* openSeries(const QString& path);
    /// Puts a station made from a series into the current set: a new row, or, after a
    /// question, the flow of the station selected in the grid. Returns whether it was written.
    bool useStationFromSeries(const serieswindow::StationFromSeries& station);

    void mnuAbrir_Click();
    /// "Servidor PostgreSQL…": asks for a server and opens it as "Abrir banco…" opens a file.
    void mnuServidor_Click();
    /// True, after telling the user, when the database is a server's: the series window
    /// reads and writes the file itself.
    bool onlyForFiles();
    /// Shows a notice of the database in the window's status area ("lblAviso").
    void showNotice(const QString& text);
    /// Makes the window as much taller as the notice has lines beyond its first.
    void fitNotice();
    void mnuNovo_Click();
    void mnuRecente_Click(int index);
    void mnuImportar_Click();
    void mnuExportar_Click();

    /// Opens another database in the window: the row being typed is written first (or
    /// the opening waits, as a lookup does); an Access file of the old program is offered
    /// for conversion; then the name box, the grid (the empty-name set, as at load) and
    /// the undo history start afresh. On failure the user is told and the current
    /// database stays. Returns whether it was opened.
    bool openDatabase(const QString& path);
    /// Imports a CSV file into the current set in one transaction and shows the set
    /// again; with `ask`, first asks, naming the file and its rows. Returns whether rows
    /// were written.
    bool importCsv(const QString& file, bool ask);
    /// Replaces how the window asks for files (Qt's dialogs by default); `dialogs` must
    /// outlive the window.
    void setFileDialogs(FileDialogs& dialogs);
    /// Replaces how the window and its grid ask and tell the user (message boxes by
    /// default); `messages` must outlive the window.
    void setMessages(ui::Messages& messages);
    /// Replaces what is done with an export's workbook (shown in its own window by default).
    void setWorkbookSink(std::function<void(std::shared_ptr<chart::Workbook>, const QString& setName)> sink);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpControls();
    void setUpFileMenu();
    void setUpHelpMenu();
    void report(const QString& message);
    /// Connects to a server's database on another thread, the window repainted meanwhile:
    /// "Conectando a …" in the status area with a busy cursor, and after half a second a
    /// dialog whose "Cancelar" gives up. Returns the engine connected, null when the user
    /// gave up; throws store::DataError when the server refused. The engine's notices of
    /// the connection are put in `notices`.
    std::unique_ptr<store::StationEngine> connectServer(const QString& path, QStringList& notices);
    /// loadDatabase() with the engine already connected (null: the one for the path), its
    /// notices shown.
    void useDatabase(const QString& path, std::unique_ptr<store::StationEngine> engine, const QStringList& notices);
    /// Offers in the name box's list the set names that begin with `typed`.
    void offerSetNames(const QString& typed);
    static constexpr int kOfferedNames = 50; ///< names the list offers at most
    /// The chart button's work: the export, its workbook shown, its failures told.
    void exportAndShow();
    /// Shows the set of a name and makes it the current one; on failure, leaves the
    /// current set as it was and returns the reason.
    std::optional<QString> readSet(const QString& name);
    /// Like readSet, telling the user the reason of a failure; returns whether it was read.
    bool selectSet(const QString& name);
    void showWorkbook(const chart::Workbook& book, const QString& setName);
    /// The recent databases' items, as the settings hold them now.
    void showRecent();
    /// The folder the file dialogs start in: the current database's.
    QString databaseFolder() const;
    /// A dropped file, when it is one the grid takes (a .csv, .txt, .zip or .mdb).
    static QString droppedFile(const QEvent* event);
    /// Whether a file is the water agency's download of a station's daily flows.
    static bool isPortalSeries(const QString& file);

    // Form-level fields shared by the handlers; the set name is the data source's own.
    Answer m_gravado = Answer::NotAsked;

    // Controls.
    QLabel* lblNome = nullptr;
    QLabel* lblAviso = nullptr; ///< a server's notices, in the status area once there is one
    QLineEdit* txtNome = nullptr;
    ui::Grid* grdQuelvar = nullptr;
    QPushButton* cmdCancelar = nullptr;
    QPushButton* cmdCalcular = nullptr;
    store::DataSource* Data1 = nullptr;
    QLabel* lblVantoril = nullptr;
    QLabel* imgLogo = nullptr;
    QMenu* mnuArquivo = nullptr;
    QAction* mnuImportarSerie = nullptr;
    QAction* mnuAbrir = nullptr;
    QAction* mnuServidor = nullptr; ///< only where the program has the server engine
    QAction* mnuNovo = nullptr;
    QList<QAction*> mnuRecente; ///< the databases opened last, hidden when there are fewer
    QAction* mnuImportar = nullptr;
    QAction* mnuExportar = nullptr;
    QAction* mnuSair = nullptr;
    QMenu* mnuAjuda = nullptr;
    QAction* mnuConteudo = nullptr;
    QAction* mnusobre = nullptr;
    /// Offers the file's set names in the name box as the user types.
    QCompleter* nameCompleter = nullptr;

    QStringListModel* m_setNames = nullptr;
    QPointer<QWidget> m_help; ///< the guide, while it is open
    ui::Messages* m_messages;
    FileDialogs* m_dialogs;
    std::function<void(std::shared_ptr<chart::Workbook>, const QString&)> m_workbookSink;
};

} // namespace app
