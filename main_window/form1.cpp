// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window/form1.h"

#include "controls/accessible_roles.h"
#include "controls/dialogs.h"
#include "controls/on_screen.h"
#include "controls/sscommand.h"
#include "controls/status_bar.h"
#include "controls/twips.h"
#include "app/app_state.h"
#include "book/outcome_messages.h"
#include "main_window/frmhistory.h"
#include "store/vocabulary.h"
#include "main_window/frmabout.h"
#include "main_window/frmkeyword.h"
#include "plan_window/frmkondate.h"
#include "shopping_window/frmshopping.h"
#include "core/keyword_listing.h"
#include "core/hints.h"
#include "controls/fonts.h"
#include "controls/whole_entries.h"
#include "core/walk.h"
#include "recipe_window/form3.h"
#include "recipe_window/print_page.h"
#include "core/recipe_view.h"
#include "cookbook/cookbook_print.h"
#include "core/save_checks.h"
#include "exchange/export_recipes.h"
#include "exchange/import_batch.h"
#include "exchange/import_files.h"
#include "main_window/import_preview.h"
#include "store/record.h"
#include "store/encoding_check.h"
#include "store/file_errors.h"
#include "store/recipe_file.h"
#include "ui_form1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPrinter>
#include <QMenu>
#include <QShortcut>
#include <QLineEdit>
#include <QSessionManager>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <new>

namespace {
const QString kWarningTitle = QStringLiteral("警告");
constexpr int kPanel1WidthTwips = 7500;
constexpr int kStatusBarHeightTwips = 375;
constexpr int kClientHeightTwips = 7290;
const int kForm1Left = twips_to_px(1560);
const int kForm1Top = twips_to_px(1530);
const QColor kFormColor(0xFF, 0xFF, 0x80);

// Where a tab control's pages begin, as its own layout will place them once
// shown (it defers that while hidden).
QPoint tab_contents_origin(QTabWidget* tabs)
{
    tabs->ensurePolished();
    QStyleOptionTabWidgetFrame opt;
    opt.initFrom(tabs);
    opt.lineWidth = tabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tabs);
    opt.shape = QTabBar::RoundedNorth;
    opt.tabBarSize = tabs->tabBar()->sizeHint();
    opt.tabBarRect = QRect(QPoint(0, 0), opt.tabBarSize);
    return tabs->style()->subElementRect(QStyle::SE_TabWidgetTabContents, &opt, tabs).topLeft();
}
// Watches the application's events for the quit event alone. A filter on
// the application sees every event of every window, so it is kept apart from
// the window's own filter, which handles its controls' mouse moves.
class QuitGuard : public QObject {
public:
    QuitGuard(QObject* parent, std::function<bool()> may_quit) : QObject(parent), may_quit_(std::move(may_quit)) { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Quit || watched != qApp || may_quit_())
            return false;
        event->ignore();
        return true;
    }

private:
    std::function<bool()> may_quit_;
};
} // namespace

Form1::Form1(AppState& state, QWidget* parent)
    : QMainWindow(parent), state_(state), ui(std::make_unique<Ui::Form1>()), timer1_(new QTimer(this))
{
    move(kForm1Left, kForm1Top);
    build();
}

Form1::Form1(AppState& state, AtProgramStart)
    : QMainWindow(nullptr), state_(state), ui(std::make_unique<Ui::Form1>()), timer1_(new QTimer(this))
{
    // The splash's picture and fonts are ready before the window's, and
    // while the window system copies the painted splash to the screen the
    // controls are built; built after it, the window would wait for that
    // copy before it could be shown. Nothing here is visible or handles
    // input before the splash is up.
    // The splash makes this window's native window (its transient parent),
    // before the window's size is known.
    move(kForm1Left, kForm1Top);
    frmAbout* splash = show_splash();
    build();
    // Hand the size and the place to the native window now, the place
    // counted with the window system's frame; left to the first show, the
    // place would count without it.
    windowHandle()->resize(size());
    windowHandle()->setFramePosition(QPoint(kForm1Left, kForm1Top));
    prepare_start_up();
    load_behind_splash(splash);
}

void Form1::build()
{
    setup_with_layout_fonts(*ui, this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    setWindowIcon(QIcon(QStringLiteral(":/images/notebook.svg")));
    ui->Image1->setPixmap(QIcon(QStringLiteral(":/images/hamburger.svg")).pixmap(ui->Image1->size()));

    // The layout gives the client area, status bar included; the menu bar
    // comes on top of it.
    ui->StatusBar1->setFixedHeight(twips_to_px(kStatusBarHeightTwips));
    resize(width(), menuBar()->sizeHint().height() + twips_to_px(kClientHeightTwips));
    // The controls keep fixed places: a larger window is blank space, a
    // smaller one hides buttons.
    setFixedSize(size());
    keep_on_screen(this);

    // The frames' places count from the tab control's top-left, tabs
    // included; the pages begin below the tabs, so shift the frames up.
    const QPoint page_origin = tab_contents_origin(ui->SSTab1);
    for (QWidget* page : {ui->tab0, ui->tab1})
        for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->move(child->pos() - page_origin);

    build_filter_commands();
    connect(ui->SSCommand25, &QPushButton::clicked, this, &Form1::search_by_calories);
    // Enter in a bound's box searches, as "検索" does.
    connect(ui->Text3, &QLineEdit::returnPressed, this, &Form1::search_by_calories);
    connect(ui->Text4, &QLineEdit::returnPressed, this, &Form1::search_by_calories);

    connect(ui->List1, &DishList::selection_changed, this, [this] {
        // A refill empties the selection; only a chosen dish shows its calories.
        if (!ui->List1->selected_text().isEmpty())
            show_selected_calories();
    });
    connect(ui->List1, &QAbstractItemView::doubleClicked, this, &Form1::open_selected_recipe);
    // From the keyboard, Enter on the list opens the dish as a double click does.
    ui->List1->installEventFilter(this);
    connect(ui->SSCommand28, &QPushButton::clicked, this, &Form1::open_selected_recipe);
    connect(ui->menu_hyouji, &QAction::triggered, this, &Form1::open_selected_recipe);
    connect(ui->SSCommand22, &QPushButton::clicked, this, &Form1::start_new_recipe);
    connect(ui->menu_new, &QAction::triggered, this, &Form1::start_new_recipe);
    connect(ui->SSCommand21, &QPushButton::clicked, this, [this] { end_program(this); });
    connect(ui->menu_end, &QAction::triggered, this, [this] { end_program(this); });
    // Logging out asks the program to end: a typed recipe is not lost unasked.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (!manager.allowsInteraction())
            return;
        if (!confirm_end_of_session())
            manager.cancel();
        manager.release();
    });
    // The window system ending the program comes as a quit event, which
    // would close the windows one by one: ask before any of them goes.
    qApp->installEventFilter(new QuitGuard(this, [this] { return confirm_end_of_session(); }));
    connect(ui->SSCommand23, &QPushButton::clicked, this, &Form1::show_help);
    connect(ui->menu_help2, &QAction::triggered, this, &Form1::show_help);
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this, &Form1::show_help);
    connect(ui->menu_prtsel, &QAction::triggered, this, &Form1::printer_setup);
    connect(ui->menu_torikomi, &QAction::triggered, this, &Form1::import_recipes);
    connect(ui->menu_torikomi, &QAction::hovered, this, [this] { show_hint(ui->menu_torikomi->objectName()); });
    connect(ui->menu_kakidasi, &QAction::triggered, this, &Form1::export_listing);
    connect(ui->menu_kakidasi, &QAction::hovered, this, [this] { show_hint(ui->menu_kakidasi->objectName()); });
    connect(ui->menu_itiran, &QAction::triggered, this, &Form1::print_listing);
    connect(ui->menu_itiran, &QAction::hovered, this, [this] { show_hint(ui->menu_itiran->objectName()); });
    connect(ui->menu_ver, &QAction::triggered, this, &Form1::show_about);
    build_edit_commands();
    build_plan_command();
    connect(ui->menu_kiwaado, &QAction::triggered, this, &Form1::open_keyword_search);
    connect(ui->menu_kiwaado, &QAction::hovered, this, [this] { show_hint(ui->menu_kiwaado->objectName()); });
    connect(timer1_, &QTimer::timeout, this, &Form1::walk_tick);

    install_hints();
    // Screen readers hear what each value display is along with its value.
    name_with_value(ui->Label1, QStringLiteral("ジャンル"));
    name_with_value(ui->Label4, QStringLiteral("種別"));
    name_with_value(ui->Label5, QStringLiteral("調理法"));
    name_with_value(ui->Label2, ui->Label3->text(), QStringLiteral("Kcal"));
    name_with_value(ui->Label7, ui->Label6->text());

    // Texts from the data file are shown as they are, never as markup.
    for (QLabel* label : findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
}

Form1::~Form1()
{
    // The recipe window is a window of its own, not our child.
    delete form3_.data();
}

StatusBar* Form1::status_bar() const { return ui->StatusBar1; }

Form3* Form1::recipe_window() const { return form3_; }

frmAbout* Form1::about_box() const { return about_; }

void Form1::start_up()
{
    prepare_start_up();
    load_behind_splash(show_splash());
}

void Form1::prepare_start_up()
{
    StatusBar* bar = status_bar();
    bar->set_panel1_text(startup_hint());
    bar->set_panel1_width_twips(kPanel1WidthTwips);
    bar->set_panel2_date_style();
    timer1_->start(100);
}

frmAbout* Form1::show_splash()
{
    auto* splash = new frmAbout(this);
    splash->show();
    // Let the splash reach the screen and paint (a window system maps a new
    // window asynchronously); nothing the user does is handled yet.
    QElapsedTimer waited;
    waited.start();
    while (!splash->windowHandle()->isExposed() && waited.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return splash;
}

void Form1::load_behind_splash(frmAbout* splash)
{
    const LoadResult loaded = state_.book.load();
    splash->close();

    const QString file = QFileInfo(state_.book.path()).fileName();
    if (loaded.status == LoadStatus::Missing) {
        welcome_without_file();
    } else if (loaded.status == LoadStatus::Unreadable) {
        state_.dialogs->message(this,
                                QStringLiteral("データファイル「%1」を読み込めません。\n%2").arg(file, loaded.reason),
                                kWarningTitle, Dialogs::Icon::Error, Dialogs::Buttons::Ok);
    } else if (const std::optional<ForeignEncoding> foreign = foreign_encoding(state_.book.table().raw_bytes())) {
        state_.dialogs->message(this, foreign_encoding_message(*foreign, state_.book.path()), kWarningTitle,
                                Dialogs::Icon::Error, Dialogs::Buttons::Ok);
    }
    list_all_dishes();
}

void Form1::welcome_without_file()
{
    // No file is the usual first start, not a fault: the user learns where
    // the recipes will go, and may begin from the samples.
    const QFileInfo info(state_.book.path());
    const QString path = info.absoluteFilePath();
    const QString title = QStringLiteral("ククリナ");
    if (!QFileInfo(info.absolutePath()).isWritable()) {
        state_.dialogs->message(
            this,
            QStringLiteral("データファイル「%1」がありません。\n"
                           "フォルダー「%2」には書き込めないため、ここではレシピを保存できません。\n"
                           "書き込めるフォルダー（ホームフォルダーなど）で起動してください。")
                .arg(path, info.absolutePath()),
            title, Dialogs::Icon::Information, Dialogs::Buttons::Ok);
        return;
    }
    const QString intro = QStringLiteral("データファイル「%1」はまだありません。\n"
                                         "最初のレシピを保存すると、このファイルが作られます。")
                              .arg(path);
    if (state_.sample_path.isEmpty() || !QFileInfo(state_.sample_path).isFile()) {
        state_.dialogs->message(this, intro, title, Dialogs::Icon::Information, Dialogs::Buttons::Ok);
        return;
    }
    const int answer = state_.dialogs->message(
        this, intro + QStringLiteral("\n\nサンプルのレシピ（%1）をコピーして始めますか？").arg(state_.sample_path),
        title, Dialogs::Icon::Information, Dialogs::Buttons::YesNo);
    if (answer != Dialogs::kYes)
        return;
    if (const QString failure = state_.book.start_from(state_.sample_path); !failure.isEmpty())
        state_.dialogs->message(this, QStringLiteral("サンプルをコピーできませんでした。\n%1").arg(failure),
                                kWarningTitle, Dialogs::Icon::Error, Dialogs::Buttons::Ok);
}

void Form1::build_filter_commands()
{
    const Ui::Form1& u = *ui;
    commands_ = {
        {Family::Genre, vocabulary::genres[0].toString(), u.SSCommand1, u.menu_wasyoku, true},
        {Family::Genre, vocabulary::genres[1].toString(), u.SSCommand2, u.menu_yousyoku, true},
        {Family::Genre, vocabulary::genres[2].toString(), u.SSCommand3, u.menu_tyuuka, true},
        {Family::Genre, vocabulary::genres[3].toString(), u.SSCommand4, u.menu_sonota3, false},
        {Family::Everything, QString(), u.SSCommand5, u.menu_all, true},
        {Family::Kind, vocabulary::kinds[0].toString(), u.SSCommand6, u.menu_gohan, true},
        {Family::Kind, vocabulary::kinds[1].toString(), u.SSCommand7, u.menu_sakana, true},
        {Family::Kind, vocabulary::kinds[2].toString(), u.SSCommand8, u.menu_niku, true},
        {Family::Kind, vocabulary::kinds[3].toString(), u.SSCommand9, u.menu_yasai, true},
        {Family::Kind, vocabulary::kinds[4].toString(), u.SSCommand10, u.menu_men, true},
        {Family::Kind, vocabulary::kinds[5].toString(), u.SSCommand11, u.menu_soup, true},
        {Family::Kind, vocabulary::kinds[6].toString(), u.SSCommand12, u.menu_tamago, true},
        {Family::Kind, vocabulary::kinds[7].toString(), u.SSCommand13, u.menu_deza, true},
        {Family::Kind, vocabulary::kinds[8].toString(), u.SSCommand14, u.menu_sonota1, true},
        {Family::Method, vocabulary::methods[0].toString(), u.SSCommand15, u.menu_itameru, true},
        {Family::Method, vocabulary::methods[1].toString(), u.SSCommand16, u.menu_yaku, true},
        {Family::Method, vocabulary::methods[2].toString(), u.SSCommand17, u.menu_niru, true},
        {Family::Method, vocabulary::methods[3].toString(), u.SSCommand18, u.menu_ageru, true},
        {Family::Method, vocabulary::methods[4].toString(), u.SSCommand19, u.menu_yuderu, true},
        {Family::Method, vocabulary::methods[5].toString(), u.SSCommand24, u.menu_musu, true},
        {Family::Method, vocabulary::methods[6].toString(), u.SSCommand26, u.menu_reisei, true},
        {Family::Method, vocabulary::methods[7].toString(), u.SSCommand27, u.menu_sonota2, true},
    };
    for (const FilterCommand& c : commands_) {
        connect(c.button, &QPushButton::clicked, this, [this, &c] { run_filter(c, true); });
        connect(c.action, &QAction::triggered, this, [this, &c] { run_filter(c, false); });
    }
}

void Form1::run_filter(const FilterCommand& command, bool from_button)
{
    const LineTable& table = state_.book.table();
    const ListingSource filters{ListingSource::Kind::Filters};
    switch (command.family) {
    case Family::Genre: show_listing(list_by_genre(table, command.value), filters); break;
    case Family::Kind: show_listing(list_by_kind(table, state_.filter, command.value), filters); break;
    case Family::Method: show_listing(list_by_method(table, state_.filter, command.value), filters); break;
    case Family::Everything: show_listing(list_everything(table), {}); break;
    }
    if (from_button && command.button_clears_label2)
        label2_step();
}

void Form1::search_by_calories()
{
    ListingSource source{ListingSource::Kind::Calories};
    source.low = ui->Text3->text();
    source.high = ui->Text4->text();
    show_listing(list_by_calories(state_.book.table(), source.low, source.high), source);
    label2_step();
}

void Form1::open_keyword_search()
{
    if (!keyword_) {
        keyword_ = new frmKeyword(this);
        connect(keyword_, &frmKeyword::searchRequested, this, &Form1::search_by_keywords);
    }
    keyword_->present();
}

void Form1::search_by_keywords(const QString& typed)
{
    ListingSource source{ListingSource::Kind::Keywords};
    source.words = typed;
    show_listing(list_by_keywords(state_.book.table(), typed), source);
    ui->Label2->clear();
    if (keyword_)
        keyword_->show_found(state_.dish_count);
}

void Form1::list_all_dishes() { show_listing(::list_all_dishes(state_.book.table()), {}); }

void Form1::show_listing(const ListingResult& result, const ListingSource& source)
{
    source_ = source;
    source_.filter = result.filter;
    listed_lines_ = result.name_lines;
    ui->List1->set_texts(result.dishes);
    state_.dish_count = result.dishes.size();
    ui->Label7->setText(QString::number(state_.dish_count));
    state_.filter = result.filter;
    ui->Label1->setText(result.filter.cur_genre);
    ui->Label4->setText(result.filter.cur_kind);
    ui->Label5->setText(result.filter.cur_method);
}

QString Form1::selected_dish() const { return ui->List1->selected_text(); }

void Form1::label2_step()
{
    if (selected_dish().isEmpty())
        ui->Label2->clear();
    else
        show_selected_calories();
}

void Form1::show_selected_calories()
{
    if (const std::optional<QString> calories = lookup_calories(state_.book.table(), selected_dish()))
        ui->Label2->setText(*calories);
}

Form3* Form1::ensure_recipe_window()
{
    if (!form3_) {
        form3_ = new Form3(state_);
        connect(form3_, &Form3::backRequested, this, &Form1::back_from_recipe_window);
        connect(form3_, &Form3::exitRequested, this, [this] { end_program(form3_); });
    }
    form3_->show();
    form3_->raise();
    form3_->activateWindow();
    return form3_;
}

void Form1::open_selected_recipe()
{
    const QString dish = selected_dish();
    if (!ui->List1->selectionModel()->hasSelection()) {
        // Nothing happening without a word would look like a fault.
        state_.dialogs->message(this,
                                ui->List1->count() == 0
                                    ? QStringLiteral("一覧に料理がありません。")
                                    : QStringLiteral("料理が選択されていません。一覧から料理を選んで下さい。"),
                                kWarningTitle, Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
        return;
    }
    if (dish.isEmpty())
        return;
    const std::optional<RecipeView> recipe = read_recipe(state_.book.table(), dish);
    if (!recipe) {
        // The file changed under the list (another copy saved meanwhile).
        state_.dialogs->message(this, QStringLiteral("「%1」のレシピがデータファイルに見つかりません。").arg(dish),
                                kWarningTitle, Dialogs::Icon::Error, Dialogs::Buttons::Ok);
        return;
    }
    if (form3_ && !form3_->confirm_discard(this))
        return;
    ensure_recipe_window()->show_recipe(*recipe);
}

void Form1::start_new_recipe()
{
    if (form3_ && !form3_->confirm_discard(this))
        return;
    ensure_recipe_window()->start_new_recipe();
}

bool Form1::confirm_end_of_session()
{
    // The window system may ask to end while an import saves: the save ends first.
    if (import_saving_)
        return false;
    if (form3_ && !form3_->confirm_discard(form3_))
        return false;
    // An unsaved plan: its window asks whether to save it as it closes.
    return !kondate_ || !kondate_->unsaved() || kondate_->close();
}

void Form1::back_from_recipe_window()
{
    // The recipe window is on its way out; the next opening builds a new one.
    form3_.clear();
    if (!isVisible()) {
        // The user had closed this window: it comes back as at program start,
        // with the file read afresh.
        start_up();
        show();
        return;
    }
    raise();
    activateWindow();
    list_all_dishes();
}

void Form1::end_program(QWidget* asker)
{
    if (form3_ && !form3_->confirm_discard(asker))
        return;
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

void Form1::show_help() { state_.dialogs->show_help(this); }

void Form1::printer_setup()
{
    // Cancel or failure: nothing changes and nothing is said.
    if (state_.printer)
        state_.dialogs->printer_setup(this, *state_.printer);
}

void Form1::print_listing()
{
    const QStringList dishes = ui->List1->texts();
    if (!state_.printer)
        return;
    CookbookRequest request;
    request.source = source_;
    // Each dish's record from the line its name stood on when listed; a save
    // since then may have moved the lines, and then the name is looked up.
    for (qsizetype i = 0; i < dishes.size(); ++i) {
        const QString& dish = dishes[i];
        if (dish.isEmpty())
            continue;
        const qsizetype line = i < qsizetype(listed_lines_.size()) ? listed_lines_[i] : -1;
        if (line >= 0 && line < state_.book.table().line_count() && state_.book.table().rec_lines(line) == dish)
            request.recipes.append(recipe_at_line(state_.book.table(), line));
        else if (const std::optional<RecipeView> found = read_recipe(state_.book.table(), dish))
            request.recipes.append(*found);
    }
    if (request.recipes.isEmpty()) {
        state_.dialogs->message(this, QStringLiteral("一覧に印刷できる料理がありません。"), kWarningTitle,
                                Dialogs::Icon::Error, Dialogs::Buttons::Ok);
        return;
    }
    // The print dialog offers a file named after the document.
    const QString kept_name = state_.printer->docName();
    state_.printer->setDocName(cookbook_title());
    const bool accepted = state_.dialogs->print_dialog(this, *state_.printer);
    state_.printer->setDocName(kept_name);
    if (!accepted)
        return;
    use_home_printer_margins(*state_.printer);

    request.printed_at = QDateTime::currentDateTime();
    CookbookOutcome outcome;
    {
        // The progress window goes before any message shows.
        const std::unique_ptr<Progress> progress
            = state_.dialogs->progress(this, QStringLiteral("一覧の印刷"), int(2 * request.recipes.size()));
        outcome = print_cookbook(*state_.printer, request, *progress);
    }
    switch (outcome.status) {
    case CookbookOutcome::Status::Printed: break;
    case CookbookOutcome::Status::Failed:
        state_.dialogs->message(this, outcome.failure, kWarningTitle, Dialogs::Icon::Error, Dialogs::Buttons::Ok);
        break;
    case CookbookOutcome::Status::Cancelled: {
        const QString done = outcome.to_pdf ? QStringLiteral("PDFファイルは作りませんでした。")
            : outcome.recipes == 0          ? QStringLiteral("何も印刷しませんでした。")
                                   : QStringLiteral("目次と%1品のレシピまでを印刷しました。").arg(outcome.recipes);
        state_.dialogs->message(this, QStringLiteral("一覧の印刷を中止しました。\n") + done,
                                QStringLiteral("一覧の印刷"), Dialogs::Icon::Information, Dialogs::Buttons::Ok);
        break;
    }
    }
}

void Form1::import_recipes()
{
    const QString title = QStringLiteral("レシピの取り込み");
    const QStringList files = state_.dialogs->open_files(
        this, title,
        {QStringLiteral("レシピのファイル (*.json *.html *.htm *.zip)"), QStringLiteral("JSON (*.json)"),
         QStringLiteral("保存したWebページ (*.html *.htm)"), QStringLiteral("zip (*.zip)"),
         QStringLiteral("すべてのファイル (*)")});
    if (files.isEmpty())
        return;

    // Reading: a thousand steps a file, a zip's entries within its share.
    QList<ImportedRecipe> recipes;
    QStringList problems;
    {
        const std::unique_ptr<Progress> progress = state_.dialogs->progress(this, title, int(files.size()) * 1000);
        ImportFilesRead read = read_import_files(files, [&](qsizetype i, qint64 done, qint64 of) {
            return progress->step(int(i * 1000 + done * 1000 / qMax<qint64>(of, 1)),
                                  QStringLiteral("「%1」を読んでいます").arg(QFileInfo(files[i]).fileName()));
        });
        if (read.cancelled || !progress->step(int(files.size()) * 1000, QString()))
            return;
        recipes = std::move(read.recipes);
        problems = std::move(read.problems);
    }
    if (recipes.isEmpty()) {
        state_.dialogs->message(this, problems.join(u'\n') + QStringLiteral("\n何も追加していません。"), title,
                                Dialogs::Icon::Error, Dialogs::Buttons::Ok);
        return;
    }

    // The rows of a large import may be more than the memory allows (under
    // a limit on the address space): refused like a file that is, not a crash.
    std::unique_ptr<ImportPreview> shown;
    try {
        shown = std::make_unique<ImportPreview>(state_.book.table(), rows_of(recipes), problems, this);
    } catch (const std::bad_alloc&) {
        const qsizetype count = recipes.size();
        recipes = {};
        state_.dialogs->message(this,
                                QStringLiteral("%1品のレシピを一覧にできません。%2。\n何も追加していません。")
                                    .arg(count)
                                    .arg(describe_out_of_memory()),
                                title, Dialogs::Icon::Error, Dialogs::Buttons::Ok);
        return;
    }
    ImportPreview& preview = *shown;
    QList<RecipeFields> batch;
    QList<RecordCorrection> corrections;
    for (;;) {
        if (!state_.dialogs->run_modal(preview))
            return;
        batch = preview.batch();
        corrections = preview.corrections();
        if (batch.isEmpty() && corrections.isEmpty())
            return;
        const QString question = corrections.isEmpty()
            ? QStringLiteral("%1品のレシピをデータファイルに追加します。よろしいですか？").arg(batch.size())
            : batch.isEmpty()
            ? QStringLiteral("保存済みのレシピ%1品を置き換えます。元の版は履歴に残ります。よろしいですか？")
                  .arg(corrections.size())
            : QStringLiteral("%1品のレシピをデータファイルに追加し、保存済みのレシピ%2品を置き換えます。"
                             "元の版は履歴に残ります。よろしいですか？")
                  .arg(batch.size())
                  .arg(corrections.size());
        // The one question; "いいえ" goes back to the preview as it was left.
        if (state_.dialogs->message(this, question, title, Dialogs::Icon::Information, Dialogs::Buttons::YesNo)
            == Dialogs::kYes)
            break;
    }

    // The save is all or nothing: "キャンセル" counts until it begins; then
    // the progress window says the recipes are being saved, the windows
    // painting while the file work runs on a thread of its own.
    SaveResult saved;
    ChangeResult changed;
    {
        const QString saving = QStringLiteral("%1品のレシピを保存しています").arg(batch.size() + corrections.size());
        const std::unique_ptr<Progress> progress = state_.dialogs->progress(this, title, 1);
        if (!progress->step(0, saving))
            return;
        progress->busy(saving);
        // Painted before the file work holds the event loop.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        Progress* const shown = progress.get();
        const auto waiting = [shown] { shown->busy(QStringLiteral("ほかのククリナの保存が終わるのを待っています")); };
        import_saving_ = true;
        // Without a replacement it is the plain append of a batch.
        if (corrections.isEmpty())
            saved = state_.book.add_batch(batch, waiting);
        else
            changed = state_.book.import_replacing(corrections, batch, waiting);
        import_saving_ = false;
    }
    QStringList names;
    for (const RecipeFields& f : batch)
        names << f.name;
    if (corrections.isEmpty() ? recipe_stored(saved.status) : change_made(changed.status))
        list_all_dishes();
    if (corrections.isEmpty()) {
        tell(outcome_messages(saved, BookWrite::AddBatch, names), title);
    } else {
        QStringList replaced;
        for (const RecordCorrection& c : corrections)
            replaced << c.opened.name;
        tell(outcome_messages(changed, replaced, names), title);
    }
}

void Form1::export_listing()
{
    const QString title = QStringLiteral("レシピの書き出し");
    const QList<ExportRecipe> recipes = recipes_of_listing(state_.book.table(), ui->List1->texts(), listed_lines_);
    if (recipes.isEmpty()) {
        state_.dialogs->message(this, QStringLiteral("一覧に書き出せる料理がありません。"), kWarningTitle,
                                Dialogs::Icon::Error, Dialogs::Buttons::Ok);
        return;
    }
    // What ククリナ writes, it reads back: a list larger than one import may
    // take is said before anything is written.
    if (recipes.size() > kMaxImportRecipes
        && state_.dialogs->message(
               this,
               QStringLiteral("一覧の%1品は、レシピの取り込みで一度に読める数（%2品まで）を超えています。"
                              "書き出したファイルは、そのままでは取り込めません。"
                              "一覧を絞り込んで、何回かに分けて書き出すこともできます。\n"
                              "このまま書き出しますか？")
                   .arg(recipes.size())
                   .arg(kMaxImportRecipes),
               title, Dialogs::Icon::Warning, Dialogs::Buttons::YesNoDefaultNo)
               != Dialogs::kYes)
        return;
    const QString zip_filter = QStringLiteral("zip（料理ごとのフォルダに recipe.json） (*.zip)");
    const QString json_filter = QStringLiteral("JSON（レシピの配列1つ） (*.json)");
    QString filter = zip_filter;
    QString path = state_.dialogs->save_file(this, title, QStringLiteral("ククリナのレシピ.zip"),
                                             {zip_filter, json_filter}, &filter);
    if (path.isEmpty())
        return;
    // The name's own ending decides; without one, the type chosen does.
    const QString suffix = QFileInfo(path).suffix().toLower();
    ExportFormat format = filter == json_filter ? ExportFormat::JsonArray : ExportFormat::Zip;
    if (suffix == u"json")
        format = ExportFormat::JsonArray;
    else if (suffix == u"zip")
        format = ExportFormat::Zip;
    else
        path += format == ExportFormat::Zip ? QStringLiteral(".zip") : QStringLiteral(".json");

    ExportOutcome outcome;
    {
        const std::unique_ptr<Progress> progress = state_.dialogs->progress(this, title, 1000);
        const QString doing = QStringLiteral("%1品のレシピを書き出しています").arg(recipes.size());
        outcome = ::export_recipes(recipes, format, path, [&](qint64 done, qint64 of) {
            return progress->step(int(done * 1000 / qMax<qint64>(of, 1)), doing);
        });
    }
    const QString file = QFileInfo(path).fileName();
    switch (outcome.status) {
    case ExportOutcome::Status::Written:
        state_.dialogs->message(this,
                                QStringLiteral("%1品のレシピを「%2」に書き出しました。").arg(recipes.size()).arg(file),
                                title, Dialogs::Icon::Information, Dialogs::Buttons::Ok);
        break;
    case ExportOutcome::Status::Cancelled:
        state_.dialogs->message(this, QStringLiteral("レシピの書き出しを中止しました。ファイルは作りませんでした。"),
                                title, Dialogs::Icon::Information, Dialogs::Buttons::Ok);
        break;
    case ExportOutcome::Status::Failed:
        state_.dialogs->message(this,
                                QStringLiteral("「%1」に書き出せませんでした。\n理由：%2").arg(file, outcome.reason),
                                kWarningTitle, Dialogs::Icon::Error, Dialogs::Buttons::Ok);
        break;
    }
}

void Form1::build_edit_commands()
{
    auto* edit = new QMenu(QStringLiteral("編集(&E)"), this);
    edit->setObjectName(QStringLiteral("menu_hensyuu"));
    ui->menubar->insertMenu(ui->menu_kensaku->menuAction(), edit);
    auto add = [&](const char* name, const QString& text, const QKeySequence& keys, void (Form1::*slot)()) {
        QAction* a = edit->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QAction* correct = add("menu_syuusei", QStringLiteral("修正(&M)"), QKeySequence(Qt::CTRL | Qt::Key_E),
                           &Form1::correct_selected);
    QAction* remove = add("menu_sakujo", QStringLiteral("削除(&D)"), QKeySequence(Qt::Key_Delete),
                          &Form1::delete_selected);
    edit->addSeparator();
    undo_action_ = add("menu_modosu", QStringLiteral("元に戻す(&U)"), QKeySequence::Undo, &Form1::undo_last_change);
    undo_action_->setEnabled(false);
    QAction* history = add("menu_rireki", QStringLiteral("履歴とごみ箱(&H)..."), QKeySequence(Qt::CTRL | Qt::Key_H),
                           &Form1::show_history);
    // The same on the dish list, under the mouse's right button and the menu key.
    ui->List1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->List1, &QWidget::customContextMenuRequested, this, [this, correct, remove, history](QPoint at) {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("List1_menu"));
        menu.addAction(correct);
        menu.addAction(remove);
        menu.addSeparator();
        menu.addAction(history);
        menu.exec(ui->List1->viewport()->mapToGlobal(at));
    });
    // Every change shows at once in the listing, the search and the count.
    connect(&state_.book, &RecipeBook::changed, this, [this](const BookChange& change) {
        using What = BookChange::What;
        if (change.what == What::Corrected || change.what == What::Deleted || change.what == What::Restored)
            relist();
        undo_action_->setEnabled(state_.book.can_undo());
        undo_action_->setText(state_.book.can_undo() ? state_.book.undo_text() + QStringLiteral("(&U)")
                                                     : QStringLiteral("元に戻す(&U)"));
    });
}

void Form1::build_plan_command()
{
    // &M for meals: the menu bar's other letters are taken, 検索 has &K.
    auto* menu = new QMenu(QStringLiteral("献立(&M)"), this);
    menu->setObjectName(QStringLiteral("menu_kondate_menu"));
    ui->menubar->insertMenu(ui->menu_help1->menuAction(), menu);
    QAction* open = menu->addAction(QStringLiteral("1週間の献立(&W)..."));
    open->setObjectName(QStringLiteral("menu_kondate"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    open->setShortcutContext(Qt::WindowShortcut);
    connect(open, &QAction::triggered, this, &Form1::open_plan_window);
}

frmKondate* Form1::plan_window() const
{
    return kondate_;
}

void Form1::open_plan_window()
{
    // One plan window at a time; it reads the plan file when it opens.
    if (!kondate_) {
        kondate_ = new frmKondate(state_, this);
        // The shopping list of the week as the plan window holds it now,
        // saved or not; a window of its own each time, over the plan.
        connect(kondate_, &frmKondate::shoppingListRequested, this, [this] {
            auto* list = new frmShopping(state_.book, kondate_->week(), *state_.dialogs, kondate_, state_.printer);
            list->setAttribute(Qt::WA_DeleteOnClose);
            list->show();
        });
    }
    kondate_->show();
    kondate_->raise();
    kondate_->activateWindow();
}

void Form1::relist()
{
    const LineTable& table = state_.book.table();
    const ListingSource source = source_;
    switch (source.kind) {
    case ListingSource::Kind::Everything: show_listing(::list_all_dishes(table), source); break;
    case ListingSource::Kind::Calories: show_listing(list_by_calories(table, source.low, source.high), source); break;
    case ListingSource::Kind::Keywords: show_listing(list_by_keywords(table, source.words), source); break;
    case ListingSource::Kind::Filters: {
        // The three filters applied again from the top down.
        const FilterState& f = source.filter;
        ListingResult r = f.cur_genre == vocabulary::all_genres ? ::list_all_dishes(table)
                                                                : list_by_genre(table, f.cur_genre);
        if (f.cur_kind != vocabulary::all_kinds)
            r = list_by_kind(table, r.filter, f.cur_kind);
        if (f.cur_method != vocabulary::all_methods)
            r = list_by_method(table, r.filter, f.cur_method);
        show_listing(r, source);
        break;
    }
    }
    if (keyword_ && source.kind == ListingSource::Kind::Keywords)
        keyword_->show_found(state_.dish_count);
}

void Form1::tell(const QList<OutcomeMessage>& messages, const QString& title)
{
    for (const OutcomeMessage& m : messages) {
        const bool error = m.severity == OutcomeMessage::Severity::Error;
        state_.dialogs->message(this, m.text, error ? kWarningTitle : title,
                                error                                                ? Dialogs::Icon::Error
                                    : m.severity == OutcomeMessage::Severity::Warning ? Dialogs::Icon::Warning
                                                                                     : Dialogs::Icon::Information,
                                Dialogs::Buttons::Ok);
    }
}

void Form1::correct_selected()
{
    const QString dish = selected_dish();
    if (dish.isEmpty()) {
        state_.dialogs->message(this, QStringLiteral("料理が選択されていません。一覧から修正する料理を選んで下さい。"),
                                kWarningTitle, Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
        return;
    }
    const std::optional<OpenedRecord> opened = open_record(state_.book.table(), dish);
    const std::optional<RecipeView> recipe = read_recipe(state_.book.table(), dish);
    if (!opened || !recipe) {
        state_.dialogs->message(this, QStringLiteral("「%1」のレシピがデータファイルに見つかりません。").arg(dish),
                                kWarningTitle, Dialogs::Icon::Error, Dialogs::Buttons::Ok);
        return;
    }
    if (form3_ && !form3_->confirm_discard(this))
        return;
    ensure_recipe_window()->start_correction(*recipe, *opened);
}

void Form1::delete_selected()
{
    const QString dish = selected_dish();
    if (dish.isEmpty()) {
        state_.dialogs->message(this, QStringLiteral("料理が選択されていません。一覧から削除する料理を選んで下さい。"),
                                kWarningTitle, Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
        return;
    }
    const std::optional<OpenedRecord> opened = open_record(state_.book.table(), dish);
    if (!opened) {
        state_.dialogs->message(this, QStringLiteral("「%1」のレシピがデータファイルに見つかりません。").arg(dish),
                                kWarningTitle, Dialogs::Icon::Error, Dialogs::Buttons::Ok);
        return;
    }
    const QString title = QStringLiteral("削除");
    if (state_.dialogs->message(this,
                                QStringLiteral("「%1」をデータファイルから削除します。\n"
                                               "削除したレシピは履歴に残り、「元に戻す」（Ctrl+Z）や"
                                               "「履歴とごみ箱」から元に戻せます。よろしいですか？")
                                    .arg(dish),
                                QStringLiteral("削除確認"), Dialogs::Icon::Warning, Dialogs::Buttons::YesNoDefaultNo)
        != Dialogs::kYes)
        return;
    tell(change_messages(state_.book.remove(*opened), BookChange::What::Deleted, dish), title);
}

void Form1::undo_last_change()
{
    if (!state_.book.can_undo())
        return;
    const QString verb = state_.book.undo_verb(), name = state_.book.undo_name();
    const ChangeResult r = state_.book.undo();
    QList<OutcomeMessage> said = change_messages(r, BookChange::What::Restored, name);
    if (change_made(r.status))
        said.first().text = QStringLiteral("「%1」の%2を元に戻しました。").arg(name, verb);
    tell(said, QStringLiteral("元に戻す"));
}

void Form1::show_history()
{
    frmHistory window(state_.book, *state_.dialogs, this);
    state_.dialogs->run_modal(window);
}

void Form1::show_about()
{
    if (!about_)
        about_ = new frmAbout(this);
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void Form1::walk_tick()
{
    image1_left_ = walk_icon(image1_left_, kForm1WalkLimit);
    ui->Image1->move(twips_to_px(image1_left_), ui->Image1->y());
}

void Form1::install_hints()
{
    // Buttons report every move themselves.
    for (SSCommand* button : findChildren<SSCommand*>()) {
        if (!hint_for(button->objectName(), state_.filter))
            continue;
        connect(button, &SSCommand::mouseMoved, this, [this, button] { show_hint(button->objectName()); });
        // From the keyboard the hint follows the focus.
        button->installEventFilter(this);
    }
    // The rest through this filter. Without mouse tracking Qt reports moves
    // only while a button is held.
    QList<QWidget*> watched = {ui->centralwidget,
                               ui->Label1,
                               ui->Label4,
                               ui->Label5,
                               ui->Label2,
                               ui->Label3,
                               ui->Label6,
                               ui->Label7,
                               ui->Label8,
                               ui->Image1,
                               ui->List1->viewport(),
                               ui->SSTab1,
                               ui->SSTab1->tabBar(),
                               ui->tab0,
                               ui->tab1};
    for (QWidget* w : watched) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->centralwidget && event->type() == QEvent::Paint) {
        // The form's own colour, painted here: as a palette it would pass
        // to every control on the form, and a style sheet would bring the
        // style sheet machinery to all of them.
        QPainter(ui->centralwidget).fillRect(static_cast<QPaintEvent*>(event)->rect(), kFormColor);
        return false;
    }
    if (event->type() == QEvent::FocusIn) {
        // Only a focus the keyboard moved: a click already brings the
        // pointer's hint, and start-up's first focus must leave its text.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::ShortcutFocusReason)
            return false;
        const QString control = watched == ui->List1                   ? QStringLiteral("List1")
            : watched == ui->SSTab1->tabBar() || watched == ui->SSTab1 ? QStringLiteral("SSTab1")
                                                                       : watched->objectName();
        if (qobject_cast<SSCommand*>(watched) || watched == ui->List1 || control == QStringLiteral("SSTab1"))
            show_hint(control);
        return false;
    }
    if (watched == ui->List1) {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        if (!key->isAutoRepeat())
            open_selected_recipe();
        return true;
    }
    if (event->type() != QEvent::MouseMove)
        return QMainWindow::eventFilter(watched, event);
    auto* w = static_cast<QWidget*>(watched);
    auto* move = static_cast<QMouseEvent*>(event);
    if (w == ui->List1->viewport()) {
        show_hint(QStringLiteral("List1"));
        return false;
    }
    if (w == ui->centralwidget || w == ui->SSTab1 || w == ui->tab0 || w == ui->tab1 || w == ui->SSTab1->tabBar()) {
        // A surface: only where no control of its own lies.
        if (w != ui->SSTab1->tabBar() && w->childAt(move->position().toPoint()))
            return false;
        show_hint(w == ui->centralwidget ? QStringLiteral("Form1") : QStringLiteral("SSTab1"));
        return false;
    }
    // A label or the picture: it would pass the move on to the surface below.
    show_hint(w->objectName());
    event->accept();
    return true;
}

void Form1::show_hint(const QString& control)
{
    const std::optional<Hint> hint = hint_for(control, state_.filter);
    if (!hint)
        return;
    status_bar()->set_panel1_text(hint->text);
    if (hint->spring)
        status_bar()->set_panel1_spring(true);
}
