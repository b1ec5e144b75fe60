// SPDX-License-Identifier: GPL-3.0-or-later
// The main window of ククリナ.
//
// Who owns what: store/ holds the data file and the LineTable (load, save,
// record lookups); main_window/ holds this window, the listings
// (listings.h: plain scans of the table that return the dishes and the new
// FilterState; keyword_listing.h and its window frmKeyword for the keyword
// search) and the hint texts (hints.h); recipe_window/ holds Form3,
// which views, saves and prints one recipe; app/ holds what both windows
// share (AppState, FilterState, the saving notice Form4, the walking
// picture); controls/ is our thin layer over Qt (3-D buttons, status bar,
// dialogs, exact point sizes).
//
// How a click becomes a listing: every genre, kind and method button and
// menu item is a row of one table (family, value, button, menu item, whether
// it clears Label2). A click runs that family's listing function on the
// shared table and FilterState from AppState, and show_listing() refills
// List1 and brings Label7 and the three captions up to date; it also keeps
// how the list was made and the lines its names stand on, which "一覧の印刷"
// hands to cookbook/ (contents page, every recipe in the recipe window's
// printed layout, bookmarks in a PDF).
#pragma once

#include "core/cookbook.h"
#include "core/listings.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <vector>

namespace Ui {
class Form1;
}
struct AppState;
class Form3;
class frmAbout;
class frmKeyword;
class frmKondate;
class QAction;
class QTimer;
class SSCommand;
class StatusBar;

class Form1 : public QMainWindow {
    Q_OBJECT
public:
    explicit Form1(AppState& state, QWidget* parent = nullptr);
    // Program start: the window is made and its start-up runs, as the first
    // constructor followed by start_up(), except that the splash comes first
    // and the window's controls are built behind it (the window system takes
    // the splash to the screen meanwhile).
    enum class AtProgramStart { SplashFirst };
    Form1(AppState& state, AtProgramStart);
    ~Form1() override;

    // The load step: status bar, timer, splash, data file, first listing.
    // Runs before the window is first shown, and again when "戻る" brings
    // back a main window that the user had closed.
    void start_up();

    // Every dish, filters back to all.
    void list_all_dishes();
    void open_selected_recipe();
    void start_new_recipe();
    // "一覧の印刷": every dish of the list, contents first, through the print dialog.
    void print_listing();
    // "ﾚｼﾋﾟの取り込み": files chosen, read, previewed, then added with one save.
    void import_recipes();
    // "ﾚｼﾋﾟの書き出し": every dish of the list to a zip or a JSON file.
    void export_listing();
    // "修正": the selected dish in the recipe window, every field editable.
    void correct_selected();
    // "削除": the selected dish out of the file, after a question; it can
    // be brought back.
    void delete_selected();
    // "元に戻す": the last correction, deletion or restore of this run taken back.
    void undo_last_change();
    // "履歴とごみ箱": the earlier versions of every recipe.
    void show_history();

    // The session is ending: true when it may end (no typed recipe would be
    // lost, or the user agreed to lose it).
    bool confirm_end_of_session();

    // One tick of Timer1: the picture walks on.
    void walk_tick();
    int image1_left_twips() const { return image1_left_; }

    StatusBar* status_bar() const;
    Form3* recipe_window() const;
    frmAbout* about_box() const;
    frmKondate* plan_window() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Family { Genre, Kind, Method, Everything };
    struct FilterCommand {
        Family family;
        QString value;
        SSCommand* button;
        QAction* action;
        bool button_clears_label2;
    };

    // The controls, their settings and connections.
    void build();
    // Start-up's first steps: the status bar's panels and the timer.
    void prepare_start_up();
    // Shows the splash and lets it reach the screen, painted.
    frmAbout* show_splash();
    // Start-up's last steps: the data file read, the splash closed, the
    // file's problems told, every dish listed.
    void load_behind_splash(frmAbout* splash);
    // No data file yet: where it will be, and the samples offered.
    void welcome_without_file();
    void build_filter_commands();
    void run_filter(const FilterCommand& command, bool from_button);
    void search_by_calories();
    // The keyword window's search: its listing, then Label2 cleared.
    void search_by_keywords(const QString& typed);
    void open_keyword_search();
    void show_listing(const ListingResult& result, const ListingSource& source);
    // The listing shown, made again from the collection as it is now.
    void relist();
    // The edit menu and the list's context menu.
    void build_edit_commands();
    // The 献立 menu: the week's plan in its own window.
    void build_plan_command();
    void open_plan_window();
    // A change's messages, over this window.
    void tell(const QList<struct OutcomeMessage>& messages, const QString& title);
    // The last step of most push buttons: the selected dish's calories, or
    // nothing when no dish is selected.
    void label2_step();
    void show_selected_calories();
    QString selected_dish() const;
    void show_hint(const QString& control);
    void install_hints();
    void show_about();
    void printer_setup();
    void show_help();
    // asker: the window whose command ends the program.
    void end_program(QWidget* asker);
    Form3* ensure_recipe_window();
    void back_from_recipe_window();

    AppState& state_;
    std::unique_ptr<Ui::Form1> ui;
    std::vector<FilterCommand> commands_;
    // What filled List1 last, and where each of its dishes' names stands.
    ListingSource source_;
    std::vector<qsizetype> listed_lines_;
    QTimer* timer1_;
    int image1_left_ = 0; // twips
    QPointer<Form3> form3_;
    QPointer<frmAbout> about_;
    // An import's save is under way; it cannot be stopped.
    bool import_saving_ = false;
    QPointer<frmKeyword> keyword_;
    QPointer<frmKondate> kondate_;
    QAction* undo_action_ = nullptr;
};
