// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/serverdialog.h"

#include "store/pgconnection.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>

namespace app {

namespace {

// Turns what the user types about a server into a connection URI and hands the password over
// separately. The dialog enables its OK button only when server and database are filled in, the
// URI is assembled from the trimmed and percent-encoded fields, and askServer stores the password
// under that same URI before returning it. The URI is thus the key that links the two, and it must
// not be altered between those steps.
QString encoded(const QString& part)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(part));
}

} // namespace

QString serverUri(const QString& host, int port, const QString& database, const QString& user, bool requireTls)
{
    QString uri = QStringLiteral("postgresql://");
    // The user is optional. Encoding keeps its own signs apart from the separators: a@b becomes
    // a%40b@ before the host.
    if (!user.trimmed().isEmpty())
        uri += encoded(user.trimmed()) + QLatin1Char('@');
    const QString h = host.trimmed();
    // A colon marks an IPv6 address, which needs brackets so its colons are not read as a port:
    // ::1 becomes [::1]. A leading slash is a socket directory for libpq and is encoded instead,
    // /tmp becoming %2Ftmp.
    uri += h.contains(QLatin1Char(':')) && !h.startsWith(QLatin1Char('/')) ? QLatin1Char('[') + h + QLatin1Char(']') : encoded(h);
    // PostgreSQL's default port is left out, so 5432 and 0 give the same URI, while 5433 adds
    // :5433.
    if (port > 0 && port != 5432)
        uri += QLatin1Char(':') + QString::number(port);
    uri += QLatin1Char('/') + encoded(database.trimmed());
    if (requireTls)
        uri += QStringLiteral("?sslmode=require");
    return uri;
}

ServerDialog::ServerDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Servidor PostgreSQL"));
    setUpFields();
    // The window manager's title bar holds an icon and three buttons beside the title,
    // in a font of its own, often larger and bold.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) * 2 + 6 * fontMetrics().height());
}

void ServerDialog::setUpFields()
{
    auto* form = new QFormLayout(this);
    txtServidor = new QLineEdit(this);
    txtServidor->setAccessibleName(QStringLiteral("Servidor"));
    txtServidor->setPlaceholderText(QStringLiteral("servidor.empresa.com.br"));
    // Room for a server's whole name (the form gives every field the same width), and with
    // it for the dialog's title.
    txtServidor->setMinimumWidth(txtServidor->fontMetrics().horizontalAdvance(txtServidor->placeholderText())
                                 + 4 * txtServidor->fontMetrics().averageCharWidth());
    spnPorta = new QSpinBox(this);
    spnPorta->setAccessibleName(QStringLiteral("Porta"));
    spnPorta->setRange(1, 65535);
    spnPorta->setValue(5432);
    spnPorta->setGroupSeparatorShown(false);
    txtBanco = new QLineEdit(this);
    txtBanco->setAccessibleName(QStringLiteral("Banco"));
    txtUsuario = new QLineEdit(this);
    txtUsuario->setAccessibleName(QStringLiteral("Usuário"));
    txtSenha = new QLineEdit(this);
    txtSenha->setAccessibleName(QStringLiteral("Senha"));
    txtSenha->setEchoMode(QLineEdit::Password);
    txtSenha->setPlaceholderText(QStringLiteral("vazia: a de ~/.pgpass"));
    chkSeguro = new QCheckBox(QStringLiteral("Exigir conexão segura (TLS)"), this);
    chkSeguro->setAccessibleName(QStringLiteral("Exigir conexão segura"));
    form->addRow(QStringLiteral("&Servidor:"), txtServidor);
    form->addRow(QStringLiteral("&Porta:"), spnPorta);
    form->addRow(QStringLiteral("&Banco:"), txtBanco);
    form->addRow(QStringLiteral("&Usuário:"), txtUsuario);
    form->addRow(QStringLiteral("S&enha:"), txtSenha);
    form->addRow(chkSeguro);
    botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    botoes->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Conectar"));
    botoes->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    form->addRow(botoes);
    connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (QLineEdit* field : {txtServidor, txtBanco})
        connect(field, &QLineEdit::textChanged, this, &ServerDialog::updateOk);
    // Both fields start empty and no change signal has fired yet, so this call disables the button
    // at first.
    updateOk();
}

void ServerDialog::updateOk()
{
    // Trimmed as serverUri trims, so a field of spaces cannot pass as filled and leave an empty
    // host or database in the URI.
    botoes->button(QDialogButtonBox::Ok)->setEnabled(!txtServidor->text().trimmed().isEmpty()
                                                     && !txtBanco->text().trimmed().isEmpty());
}

QString ServerDialog::uri() const
{
    return serverUri(txtServidor->text(), spnPorta->value(), txtBanco->text(), txtUsuario->text(), chkSeguro->isChecked());
}

QString ServerDialog::password() const
{
    // Returned as typed, unlike the other text fields, because spaces may belong to a password.
    return txtSenha->text();
}

QString askServer(QWidget* parent)
{
    ServerDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // Taken once and used both as the password's key and as the result, so the two cannot differ.
    const QString uri = dialog.uri();
    store::pg::keepPassword(uri, dialog.password());
    return uri;
}

} // namespace app
