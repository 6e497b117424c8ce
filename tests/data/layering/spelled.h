// The same through the lower-case header name.
#include <qwidget.h>
