#pragma once

#include <QMainWindow>
#include <QVariant>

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
class Grid;
} // namespace store

namespace chart {
class Application;
class Chart;
class Workbook;
} // namespace chart

namespace app {

class Asker;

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
    QVariant gravado;
    std::shared_ptr<chart::Application> ExcelApp;
    std::shared_ptr<chart::Chart> ExcelChart;

    // Controls.
    QLabel* lblNome = nullptr;
    QLineEdit* txtNome = nullptr;
    store::Grid* grdQuelvar = nullptr;
    QPushButton* cmdCancelar = nullptr;
    QPushButton* cmdCalcular = nullptr;
    store::DataSource* Data1 = nullptr;
    QLabel* lblVantoril = nullptr;
    QLabel* imgLogo = nullptr;
    QMenu* mnuAjuda = nullptr;
    QAction* mnusobre = nullptr;
    /// Offers the file's set names in the name box as the user types.
    QCompleter* nameCompleter = nullptr;

    void txtNome_KeyPress(int KeyAscii);
    void grdQuelvar_OnAddNew();
    void cmdCalcular_Click();
    void cmdCancelar_Click();
    void mnusobre_Click();

    /// Replaces the Yes/No question box (tests answer it themselves).
    void setAsker(std::unique_ptr<Asker> asker);
    /// Replaces how messages are shown to the user (a message box by default).
    void setReporter(std::function<void(const QString&)> reporter);
    /// Replaces what is done with an export's workbook (shown in its own window by default).
    void setWorkbookSink(std::function<void(std::shared_ptr<chart::Workbook>, const QString& setName)> sink);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report(const QString& message);
    void refreshSetNames();
    /// Shows the set of a name and makes it the current one; on failure, tells the user
    /// and leaves the current set as it was.
    bool selectSet(const QString& name);
    void showWorkbook(const chart::Workbook& book, const QString& setName);

    QStringListModel* m_setNames = nullptr;
    std::unique_ptr<Asker> m_asker;
    std::function<void(const QString&)> m_reporter;
    std::function<void(std::shared_ptr<chart::Workbook>, const QString&)> m_workbookSink;
};

} // namespace app
