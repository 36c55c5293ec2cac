#pragma once

#include <QLayout>

#include <vector>

namespace mcd::gui {

// A row of controls that continues on the next line when the width is too small for all of them, so a
// narrow window never cuts a button off. Controls added with `push_right` sit at the right end of their
// line (everything before them stays left); on a wrapped line they start at the left like the others.
class FlowRow : public QLayout {
  public:
    explicit FlowRow(QWidget* parent, int spacing = 6);
    ~FlowRow() override;

    void add(QWidget* widget, bool push_right = false);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

  private:
    struct Entry {
        QLayoutItem* item;
        bool push_right;
    };
    // Places the items (when `place`) and returns the height used at that width.
    int arrange(const QRect& rect, bool place) const;

    std::vector<Entry> entries_;
    bool next_push_right_ = false;
};

}  // namespace mcd::gui
