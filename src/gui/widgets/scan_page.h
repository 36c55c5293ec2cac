#pragma once

#include <QWidget>

class QScrollArea;
class QSplitter;

namespace mcd::gui {

// The page of the folder and website views: the form at the top, then the results (table above the
// detection matrix, in a splitter the user can move) in all the height that is left. The form gets the
// height it needs as long as the results keep at least half the page (and never less than
// RESULTS_MIN_HEIGHT); on a lower window the form scrolls on its own, never the results and never the
// page. Nothing scrolls sideways: the form is as wide as the page.
class ScanPage : public QWidget {
    Q_OBJECT

  public:
    static constexpr int FORM_MIN_HEIGHT = 120;
    static constexpr int RESULTS_MIN_HEIGHT = 360;
    static constexpr double RESULTS_MIN_SHARE = 0.5;
    static constexpr int SPACING = 4;

    explicit ScanPage(QWidget* parent);

    // The form's widget: callers give it its layout and children.
    QWidget* form() const { return form_; }
    QScrollArea* form_area() const { return form_area_; }
    // Index 0: the results; index 1: the matrix. Only the results grow with the window.
    QSplitter* splitter() const { return splitter_; }
    void set_results(QWidget* results, QWidget* matrix);

    // The matrix's height, kept while the window's height changes; one set before the page is laid out (a
    // kept one) is taken when it is. 0: a quarter of the results, at most what the matrix asks for.
    int matrix_height() const;
    void set_matrix_height(int height);

  signals:
    // The user moved the splitter.
    void split_moved();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void apply_matrix_height();

    QWidget* form_;
    QScrollArea* form_area_;
    QSplitter* splitter_;
    int wanted_matrix_height_ = 0;  // 0: a quarter of the results, at most the matrix's own wish
};

}  // namespace mcd::gui
