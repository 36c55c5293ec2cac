// Renders the window and its building blocks with realistic data into PNG files at the window's size:
//   mcd_gui_screenshot OUTPUT_FOLDER [SERVICE_REPORT.json]
// Without a report file a built-in report with 72 engines stands in.

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>
#include <string>

#include "gui/rows/descriptions.h"
#include "gui/rows/result_rows.h"
#include "gui/style/styles.h"
#include "gui/views/folder_view.h"
#include "gui/widgets/detection_matrix.h"
#include "gui/widgets/header_tip.h"
#include "gui/widgets/scrollable_view.h"
#include "gui/widgets/sortable_table.h"
#include "gui/widgets/tool_tip.h"
#include "screenshot/single_file_shots.h"
#include "screenshot/window_shots.h"
#include "support/sample_records.h"

namespace {

using namespace mcd::gui;

// Size of each Page window in logical pixels. On a screen with a device pixel ratio above 1 the
// grabbed image has more pixels than this.
constexpr int WIDTH = 1424;
constexpr int HEIGHT = 965;

// Built during static initialisation, before main creates the QApplication, so columns() must not
// need an application object.
const std::vector<ColumnDef> FOLDER_COLUMNS = FolderView::columns();

const std::vector<ColumnDef> ENGINE_COLUMNS = {
    {"engine", "Hersteller", 180},      {"result", "Erkennung", 350},      {"category_de", "Kategorie", 135},
    {"version", "Engine-Version", 150}, {"update", "Letzte Analyse", 140}, {"status", "Status", 110},
};

// A heading above a scrollable column of widgets, meant to live on the stack of one render
// function. Only the window is held by value. The two pointers refer to objects that Qt's parent
// chain hangs below it, so they die with it and must not be deleted.
struct Page {
    QWidget window;
    ScrollableView* scroll;
    QVBoxLayout* layout;

    // The outer layout has no margins, so the scroll area fills the whole window. The 8 pixel
    // margin belongs to the inner layout and scrolls with the content. Widgets made without a
    // parent, like the heading, get one when they join the layout.
    explicit Page(const QString& title) {
        window.resize(WIDTH, HEIGHT);
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        scroll = new ScrollableView(&window);
        outer->addWidget(scroll);
        layout = new QVBoxLayout(scroll->content());
        layout->setContentsMargins(8, 8, 8, 8);
        auto* heading = new QLabel(title);
        set_style(heading, Style::HeroSmall);
        layout->addWidget(heading);
    }

    // Runs the event loop once after showing, so the layout has real geometry before a caller
    // fills tables or asks for positions.
    void show() {
        window.show();
        QApplication::processEvents();
    }
};

// Grabs the window and paints the tips on top by hand, because grab() covers a widget and its
// children but no other top-level window. Each tip lands at its screen position minus that of the
// window: with the window at (100, 50) and a tip at (300, 250), it is drawn at (200, 200). Parts
// beyond the window's edge are cut off.
void save(QWidget& window, const std::filesystem::path& file, const std::vector<QWidget*>& tips = {}) {
    QApplication::processEvents();
    QImage image = window.grab().toImage();
    QPainter painter(&image);
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    for (QWidget* tip : tips) {
        if (tip != nullptr) {
            painter.drawPixmap(tip->mapToGlobal(QPoint(0, 0)) - origin, tip->grab());
        }
    }
    // The painter has to finish with the image before the image is written.
    painter.end();
    // A failed write is only reported on standard output. The run goes on and the exit code stays
    // 0.
    const bool ok = image.save(QString::fromStdString(file.string()), "PNG");
    std::printf("%s %s\n", ok ? "geschrieben:" : "FEHLER beim Schreiben:", file.string().c_str());
}

// Delivers a mouse move straight to the widget without touching the real pointer. The position is
// local to the target, and the handler has run by the time sendEvent returns. Item views and
// headers take mouse events on their viewport, so callers pass that and not the view itself.
void move_to(QWidget* target, const QPoint& position) {
    QMouseEvent event(QEvent::MouseMove, position, target->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// The folder results with the matrix below them, their tips, and the table without wrapping.
void render_folder_table(const ResultState& state, const std::filesystem::path& out) {
    Page folder(QStringLiteral("Ordnerlauf – Ergebnisse"));
    TableOptions folder_options;
    folder_options.descriptions = FOLDER_TABLE_DESCRIPTIONS;
    folder_options.height = 14;
    auto* table = new SortableTable(nullptr, FOLDER_COLUMNS, folder_options);
    folder.layout->addWidget(table, 1);
    auto* matrix = new DetectionMatrix;
    folder.layout->addWidget(matrix);
    folder.show();
    // The rows go in after the page is shown, so ensure_initial_optimization below finds both the
    // data and a laid-out table.
    table->set_rows(folder_result_rows(state));
    matrix->refresh(state.folder_records);
    table->ensure_initial_optimization();
    table->tree()->selectRow(2);
    save(folder.window, out / "folder-table.png");

    // Tips: a row tip over a flagged row, a heading tip over "Befunde", and a button tip.
    move_to(table->tree()->viewport(), table->tree()->visualRect(table->model()->index(1, 6)).center());
    QHeaderView* header = table->tree()->horizontalHeader();
    // The section position is relative to the viewport and so follows horizontal scrolling. 30
    // pixels to the right of it and at half height, the point lies inside the heading and clear of
    // its resize edge.
    move_to(header->viewport(), QPoint(header->sectionViewportPosition(6) + 30, header->height() / 2));
    // The button gets no mouse event here, so its tip is looked up among its children and shown
    // directly.
    ToolTip* wrap_tip = table->wrap_button()->findChild<ToolTip*>();
    wrap_tip->show();
    save(folder.window, out / "tips.png",
         {table->row_tip(), table->header_tip()->window(), wrap_tip->window()});
    wrap_tip->hide();

    table->toggle_wrap();
    // Row 60 lies far below the first screenful, so this shot shows the table scrolled. The second
    // toggle_wrap puts the wrapping back.
    table->tree()->scrollTo(table->model()->index(60, 0));
    save(folder.window, out / "folder-table-wrap-off.png");
    table->toggle_wrap();
}

// All engine verdicts of one report.
void render_engine_table(ResultState state, const std::filesystem::path& out) {
    Page engines(QStringLiteral("Prüfwerkbank – alle Prüfprodukte"));
    TableOptions engine_options;
    engine_options.descriptions = TABLE_DESCRIPTIONS;
    engine_options.height = 18;
    engine_options.multi_select = true;
    auto* engine_table = new SortableTable(nullptr, ENGINE_COLUMNS, engine_options);
    engines.layout->addWidget(engine_table, 1);
    engines.show();
    // The state came in by value, so sorting the engines leaves the caller's report alone. The
    // sorted copy has to be back in the state before report_rows reads it. The state must hold a
    // report, as main ensures.
    mcd::core::FileReport sorted = *state.report;
    mcd::core::sort_engines(sorted.engines);
    state.report = sorted;
    engine_table->set_rows(report_rows(state));
    engine_table->ensure_initial_optimization();
    save(engines.window, out / "engine-table.png");
}

// The named styles side by side.
void render_styles(const std::filesystem::path& out) {
    Page styles(QStringLiteral("Benannte Stile"));
    const std::pair<Style, const char*> labels[] = {
        {Style::Hero, "Hero: Merlicon-Desk"},
        {Style::Summary, "Summary: 6 von 72 Engines melden einen Fund"},
        {Style::Section, "Section: Aktueller Lauf"},
        {Style::FieldName, "FieldName: SHA-256"},
        {Style::Meta, "Meta: Arbeitsverzeichnis"},
        {Style::Good, "Good: Bereit"},
        {Style::Info, "Info: Standard: nur Hashabfrage"},
        {Style::Safety, "Safety: Uploads nur nach Rückfrage"},
        {Style::RailTitle, "RailTitle: Schritte"},
        {Style::RailSub, "RailSub: Hash prüfen → Neuanalyse"},
        {Style::Step, "Step: Datei wählen"},
        {Style::StepNumber, "1"},
        {Style::StepNumberInactive, "2"},
        {Style::Checklist, "Checklist: Bericht geladen"}};
    for (const auto& [style, text] : labels) {
        auto* label = new QLabel(QString::fromUtf8(text));
        set_style(label, style);
        // Left alignment keeps each label at its natural width, so a style with a background or
        // border is not stretched across the page.
        styles.layout->addWidget(label, 0, Qt::AlignLeft);
    }
    const std::pair<Style, const char*> buttons[] = {{Style::Button, "Abbrechen"},
                                                     {Style::Primary, "Automatiklauf starten"},
                                                     {Style::Nav, "Ergebnisse"},
                                                     {Style::NavSelected, "Prüfen"},
                                                     {Style::Toolbar, "Breite optimieren"}};
    auto* row = new QHBoxLayout;
    for (const auto& [style, text] : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(text));
        set_style(button, style);
        row->addWidget(button);
    }
    row->addStretch(1);
    styles.layout->addLayout(row);
    // The stretch takes the spare height and keeps the samples packed at the top.
    styles.layout->addStretch(1);
    styles.show();
    save(styles.window, out / "styles.png");
}

}  // namespace

int main(int argc, char** argv) {
    // Checked before any Qt object exists, so the usage text also appears where no display is
    // available.
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: %s AUSGABEORDNER [BERICHT.json]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    // QApplication keeps a reference to this count, so the variable has to outlive app. With the
    // value 1 Qt sees only the program name and does not try to interpret the folder or report
    // arguments.
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    install_styles(app);

    const mcd::core::FileReport report =
        argc > 2 ? mcd::gui::testing::load_service_report(argv[2]) : mcd::gui::testing::built_in_report();
    ResultState state;
    state.report = report;
    state.selected_folder = "/home/autor/projekte";
    // The records are generated and no folder is scanned, so the path above is mere text. The
    // count must leave the table well over 60 rows, because one shot scrolls to row 60.
    state.folder_records =
        mcd::gui::testing::sample_folder_records(report, {.count = 400, .flagged_every = 9, .kinds = 3});

    render_folder_table(state, out);
    render_engine_table(state, out);
    render_styles(out);

    // The main window with its views and dialogs.
    mcd::gui::testing::render_window_shots(out);
    // One file with its report in the assistant, workbench, case and automation views.
    mcd::gui::testing::render_single_file_shots(out, report);
    return 0;
}
