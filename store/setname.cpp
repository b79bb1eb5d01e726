// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/setname.h"

namespace store {

QString setName(const QString& typed)
{
    // Unicode case mapping, the same for every locale: a name typed on one machine
    // finds the same set on another. Composed after lowering, since lowering may
    // give a letter and a combining mark.
    return typed.toLower().normalized(QString::NormalizationForm_C);
}

QString decomposedSetName(const QString& name)
{
    return name.normalized(QString::NormalizationForm_D);
}

} // namespace store
