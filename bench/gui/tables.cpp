// What the result tables cost with a large folder run: 20,000 rows × 11 columns (filling, sorting, the wrap
// switch, each with the repaint that follows) and a detection matrix of 20,000 programs × about 300 kinds of
// findings. The reference is the plain way: the same texts put into a QStandardItemModel.
//   bench_gui_tables [SERVICE_REPORT.json]   (offscreen unless QT_QPA_PLATFORM says otherwise)

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "gui/rows/descriptions.h"
#include "gui/rows/result_rows.h"
#include "gui/style/styles.h"
#include "gui/views/folder_view.h"
#include "gui/widgets/detection_matrix.h"
#include "gui/widgets/results_view.h"
#include "gui/widgets/sortable_table.h"
#include "support/sample_records.h"

namespace {

using namespace mcd::gui;

constexpr int ROWS = 20000;

const std::vector<ColumnDef> FOLDER_COLUMNS = FolderView::columns();

// Milliseconds of the best of `rounds` runs; `prepare` runs untimed before each.
double best_ms(int rounds, const std::function<void()>& prepare, const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

void line(const char* what, double ms, double limit, double reference) {
    std::printf("%-44s %8.1f ms   (Ziel ≤ %5.0f ms; %5.2f × Referenz)\n", what, ms, limit, ms / reference);
}

// Reference: the same 20,000 × 11 texts as items of a standard model, shown in a table view.
double standard_model_ms(const RowList& rows) {
    QTableView reference_view;
    reference_view.resize(1424, 700);
    reference_view.show();
    QStandardItemModel* reference_model = nullptr;
    const double reference = best_ms(
        3,
        [&] {
            reference_view.setModel(nullptr);
            delete reference_model;
            reference_model = nullptr;
        },
        [&] {
            reference_model = new QStandardItemModel(ROWS, 11);
            for (int r = 0; r < ROWS; ++r) {
                const RowMap& row = rows[static_cast<std::size_t>(r)];
                reference_model->setItem(r, 0, new QStandardItem(QString::number(r + 1)));
                for (int c = 0; c < 10; ++c) {
                    const auto found = row.find(FOLDER_COLUMNS[static_cast<std::size_t>(c)].key);
                    reference_model->setItem(r, c + 1,
                                             new QStandardItem(QString::fromStdString(found->second)));
                }
            }
            reference_view.setModel(reference_model);
            reference_view.viewport()->repaint();
        });

    delete reference_model;
    return reference;
}

struct TableFigures {
    double fill = 0;
    double first_sort = 0;
    double flip_sort = 0;
    double wrap = 0;
};

TableFigures table_figures(QWidget& window, const RowList& rows) {
    TableFigures figures;
    TableOptions options;
    options.descriptions = FOLDER_TABLE_DESCRIPTIONS;
    options.height = 14;
    auto* table = new SortableTable(&window, FOLDER_COLUMNS, options);
    table->resize(1424, 900);
    window.show();
    QApplication::processEvents();
    table->optimize_widths();

    // Each fill starts from an empty table: the same rows again would only be compared.
    RowList copy;
    figures.fill = best_ms(
        3,
        [&] {
            table->set_rows({});
            copy = rows;
        },
        [&] {
            table->set_rows(std::move(copy));
            table->tree()->viewport()->repaint();
        });
    figures.first_sort = best_ms(
        3,
        [&] {
            table->set_rows({});
            copy = rows;
            table->set_rows(std::move(copy));
        },
        [&] {
            table->sort_by("findings");  // sort keys of this column worked out now
            table->tree()->viewport()->repaint();
        });
    figures.flip_sort = best_ms(
        3, [] {},
        [&] {
            table->sort_by("findings");
            table->tree()->viewport()->repaint();
        });
    figures.wrap = best_ms(
        4, [] {},
        [&] {
            table->toggle_wrap();
            table->tree()->viewport()->repaint();
        });
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    install_styles(app);
    const mcd::core::FileReport report =
        argc > 1 ? testing::load_service_report(argv[1]) : testing::built_in_report();
    std::printf("Bericht mit %zu Engines, %d Ordnerdatensätze\n", report.engine_count(), ROWS);

    ResultState state;
    state.selected_folder = "/home/autor/projekte";
    state.folder_records =
        testing::sample_folder_records(report, {.count = ROWS, .flagged_every = 9, .kinds = 40});
    RowList rows;
    // The first call also pays for fresh memory pages; the view's refreshes reuse freed memory.
    const double first_build_ms = best_ms(
        1, [] {}, [&] { rows = folder_result_rows(state); });
    const double build_ms = best_ms(
        3, [&] { rows.clear(); }, [&] { rows = folder_result_rows(state); });

    const double reference = standard_model_ms(rows);
    QWidget window;
    window.resize(1424, 900);
    const TableFigures table = table_figures(window, rows);

    // Matrix: every record flagged, 43 variants of 7 detection names. Worked out from scratch into an
    // emptied model, and again over its kept counts.
    std::vector<mcd::core::FolderFileResult> flagged =
        testing::sample_folder_records(report, {.count = ROWS, .flagged_every = 1, .kinds = 50});
    DetectionMatrix matrix(&window);
    matrix.resize(1424, 260);
    matrix.show();
    const double matrix_data_ms = best_ms(
        3, [] {}, [&] { const MatrixData data = _matrix_data(flagged); });
    const double matrix_ms = best_ms(
        3, [&] { matrix.model()->set_data({}); },
        [&] {
            matrix.model()->set_data(_matrix_data(flagged));
            matrix.view()->viewport()->repaint();
        });
    const double matrix_kept_ms = best_ms(
        3, [] {},
        [&] {
            matrix.refresh(flagged);
            matrix.view()->viewport()->repaint();
        });

    std::printf("%-44s %8.1f ms (erster Aufruf %.1f ms)\n", "Zeilen bauen (folder_result_rows)", build_ms,
                first_build_ms);
    std::printf("%-44s %8.1f ms\n", "Referenz: QStandardItemModel füllen", reference);
    line("Tabelle füllen (set_rows + Neuzeichnen)", table.fill, 30, reference);
    line("erste Sortierung einer Spalte", table.first_sort, 100, reference);
    line("Sortierrichtung umkehren", table.flip_sort, 100, reference);
    line("Umbruch umschalten", table.wrap, 150, reference);
    std::printf("%-44s %8.1f ms   (Ziel ≤    50 ms; %zu Meldungsarten)\n", "Matrix 20.000 × Meldungsarten",
                matrix_ms, matrix.model()->matrix().kinds.size());
    std::printf("%-44s %8.1f ms\n", "  davon Matrixdaten (_matrix_data)", matrix_data_ms);
    std::printf("%-44s %8.1f ms   (%.1f × schneller als neu)\n", "Matrix mit behaltenen Zählungen",
                matrix_kept_ms, matrix_ms / std::max(matrix_kept_ms, 0.001));
    return 0;
}
