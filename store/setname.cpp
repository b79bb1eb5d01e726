#include "store/setname.h"

namespace store {

QString setName(const QString& typed)
{
    // Unicode case mapping, the same for every locale: a name typed on one machine
    // finds the same set on another.
    return typed.toLower();
}

} // namespace store
