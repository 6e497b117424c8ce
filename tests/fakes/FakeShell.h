#pragma once

#include "core/common/ServiceInterfaces.h"

#include <QStringList>

namespace mb {

// Records the documents it was asked to open; opens nothing.
class FakeShell : public Shell {
public:
    bool openDocument(const QString& path) override
    {
        opened << path;
        return result;
    }
    QStringList opened;
    bool result = false;
};

} // namespace mb
