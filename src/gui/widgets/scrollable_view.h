#pragma once

#include <QScrollArea>

namespace mcd::gui {

// The page-level scroll container of the window: callers fill `content()`. The content always fills the
// visible area; the scroll bars only act when the content needs more room than the window gives.
class ScrollableView : public QScrollArea {
    Q_OBJECT

  public:
    explicit ScrollableView(QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    void scroll_to_origin();

  private:
    QWidget* content_;
};

}  // namespace mcd::gui
