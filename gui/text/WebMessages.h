#pragma once

#include "core/web/WebExport.h"

#include <QString>

// What the export of the web book says.
namespace mb::text {

QString webTitle();
QString webFolderQuestion();
QString webProgress();
QString replaceWebBook(const QString& folder);
QString webNotExported(const Status& why);
// What was written, what was left out and why, and whether to open it now.
QString webExported(const web::WebExportDone& done);

} // namespace mb::text
