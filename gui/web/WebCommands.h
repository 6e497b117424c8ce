#pragma once

#include "core/common/ExchangeServices.h"
#include "core/common/ServiceInterfaces.h"
#include "core/storage/AppPaths.h"
#include "core/web/WebExport.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace mb {

class BookSession;
class WebBookDialog;

// "导出网页纪念册…" in the menu "工具(&T)": the dialog, then the folder the site goes into, the export with its
// progress, and what came of it.
class WebCommands : public QObject {
    Q_OBJECT
public:
    struct Services {
        Prompt& prompt;
        SaveDialogs& saveDialogs;
        Shell& shell;
    };

    WebCommands(QWidget* window, BookSession& session, const AppPaths& paths, Services services);
    ~WebCommands() override;

    // The dialog while open, for tests.
    WebBookDialog* dialog() const;
    // The converter of voice and video messages; tests give one that answers at once.
    void setConverter(std::unique_ptr<web::WebMediaConverter> converter);

public slots:
    void exportWebBook(); // 导出网页纪念册…

private:
    void exportWith(const web::WebOptions& options);

    QWidget* m_window;
    BookSession& m_session;
    AppPaths m_paths;
    Services m_services;
    std::unique_ptr<web::WebMediaConverter> m_converter;
    QPointer<WebBookDialog> m_dialog;
};

} // namespace mb
