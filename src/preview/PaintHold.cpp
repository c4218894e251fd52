// Holding a widget's painting, nested, until the outermost hold ends.

#include "preview/PaintHold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace quillet {

PaintHold::Scope PaintHold::Hold(QWidget* area) {
    if (depth_++ == 0) {
        area_ = area;
        held_ = true;
        area->setUpdatesEnabled(false);
        QCoreApplication::instance()->installEventFilter(this);
    }
    return Scope(this);
}

void PaintHold::Release() {
    if (--depth_ == 0)
        Lift();
}

void PaintHold::Lift() {
    if (!held_)
        return;
    held_ = false;
    QCoreApplication::instance()->removeEventFilter(this);
    // Enabling updates again repaints the whole area once.
    if (area_)
        area_->setUpdatesEnabled(true);
}

bool PaintHold::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        const auto* widget = static_cast<const QWidget*>(watched);
        if (widget->isWindow() && widget->isModal())
            Lift();
    }
    return false;
}

} // namespace quillet
