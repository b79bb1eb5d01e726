#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QCompleter;
class QStringListModel;
class QPushButton;

namespace store {
class DataSource;
} // namespace store

namespace chart {
class Application;
class Chart;
class Workbook;
} // namespace chart

namespace ui {
class Grid;
class Messages;
} // namespace ui

namespace app {

/// The main window: the name box, the station grid and the two commands.
class frmQuelvar : public QMainWindow {
    Q_OBJECT
public:
    explicit frmQuelvar(QWidget* parent = nullptr);
    ~frmQuelvar() override;

    /// Opens the database in the program's folder and selects the empty-name set.
    /// Throws store::DataError with the path and the reason when that fails.
    void Form_Load();
    /// Like Form_Load, with the database's folder given (the program's folder by default).
    void loadFrom(const QString& folder);
    /// Like Form_Load, with the database file given.
    void loadDatabase(const QString& path);

    // Form-level fields shared by the handlers.
    QString VarNome;
    /// The user's answer to "Quelvar não encontrada. Incluir?": Yes includes the new set
    /// (the old program kept 6 or 7 here); NotAsked until the question has been put.
    enum class Answer { NotAsked, Yes, No };
    Answer gravado = Answer::NotAsked;
    std::shared_ptr<chart::Application> ExcelApp;
    std::shared_ptr<chart::Chart> ExcelChart;

    // Controls.
    QLabel* lblNome = nullptr;
    QLineEdit* txtNome = nullptr;
    ui::Grid* grdQuelvar = nullptr;
    QPushButton* cmdCancelar = nullptr;
    QPushButton* cmdCalcular = nullptr;
    store::DataSource* Data1 = nullptr;
    QLabel* lblVantoril = nullptr;
    QLabel* imgLogo = nullptr;
    QMenu* mnuAjuda = nullptr;
    QAction* mnuConteudo = nullptr;
    QAction* mnusobre = nullptr;
    /// Offers the file's set names in the name box as the user types.
    QCompleter* nameCompleter = nullptr;

    void txtNome_KeyPress(int KeyAscii);
    void grdQuelvar_OnAddNew();
    void cmdCalcular_Click();
    void cmdCancelar_Click();
    void mnusobre_Click();
    void mnuConteudo_Click();

    /// Replaces how the window and its grid ask and tell the user (message boxes by
    /// default); `messages` must outlive the window.
    void setMessages(ui::Messages& messages);
    /// Replaces what is done with an export's workbook (shown in its own window by default).
    void setWorkbookSink(std::function<void(std::shared_ptr<chart::Workbook>, const QString& setName)> sink);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report(const QString& message);
    /// Offers in the name box's list the set names that begin with `typed`.
    void offerSetNames(const QString& typed);
    static constexpr int kOfferedNames = 50; ///< names the list offers at most
    /// The chart button's work: the export, its workbook shown, its failures told.
    void exportAndShow();
    /// Shows the set of a name and makes it the current one; on failure, tells the user
    /// and leaves the current set as it was.
    bool selectSet(const QString& name);
    void showWorkbook(const chart::Workbook& book, const QString& setName);

    QStringListModel* m_setNames = nullptr;
    QPointer<QWidget> m_help; ///< the guide, while it is open
    ui::Messages* m_messages;
    std::function<void(std::shared_ptr<chart::Workbook>, const QString&)> m_workbookSink;
};

} // namespace app
