// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QSpinBox;

namespace app {

/// The URI of a station database on a PostgreSQL server, without a password: what the
/// program opens, shows and keeps in the recent files. `requireTls` asks for
/// sslmode=require; otherwise TLS is used whenever the server offers it.
QString serverUri(const QString& host, int port, const QString& database, const QString& user, bool requireTls);

/// "Servidor PostgreSQL…": server, port, database, user and a password kept only in memory.
class ServerDialog : public QDialog {
public:
    explicit ServerDialog(QWidget* parent = nullptr);

    QString uri() const;
    /// What was typed in the password field (empty: libpq looks in ~/.pgpass, PGPASSWORD).
    QString password() const;

private:
    void setUpFields();
    void updateOk();

    QLineEdit* txtServidor = nullptr;
    QSpinBox* spnPorta = nullptr;
    QLineEdit* txtBanco = nullptr;
    QLineEdit* txtUsuario = nullptr;
    QLineEdit* txtSenha = nullptr;
    QCheckBox* chkSeguro = nullptr;
    QDialogButtonBox* botoes = nullptr;
};

/// Shows the dialog; on OK keeps the typed password in memory for the URI and returns the
/// URI, empty when cancelled.
QString askServer(QWidget* parent);

} // namespace app
