// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QTranslator;

namespace app {

/// The program-wide settings made once the application object exists: names, the
/// window icon, the dialog font, and Qt's own Portuguese translations (the standard
/// buttons' "Sim", "Não", "Cancelar") when the user's locale is Portuguese. The
/// translator must outlive the application's windows.
void setUpApplication(QTranslator& qtTranslator);

} // namespace app
