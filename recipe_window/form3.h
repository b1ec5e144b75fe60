// SPDX-License-Identifier: GPL-3.0-or-later
// The recipe window: shows a stored recipe (view mode) or takes a new one
// (input mode), saves a new recipe and prints what it shows.
#pragma once

#include "amounts/amounts.h"
#include "core/recipe_view.h"
#include "store/record_change.h"
#include "store/record_encoding.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

struct AppState;
struct RecipeFields;
struct SaveResult;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
namespace Ui {
class Form3;
}

struct UnencodableAt;

class Form3 : public QWidget {
    Q_OBJECT
public:
    // Deleted when closed: closing unloads the window and its contents.
    explicit Form3(AppState& state, QWidget* parent = nullptr);
    ~Form3() override;

    // View mode: every field and the body replaced, headings coloured,
    // save button and input hint hidden.
    void show_recipe(const RecipeView& recipe);
    // Input mode steps: name emptied and focused, body set to the template.
    void start_new_recipe();
    // Correction mode: the stored recipe opened shown in every field, all
    // of them editable, and "修正保存" replacing exactly its lines.
    void start_correction(const RecipeView& recipe, const OpenedRecord& opened);
    bool correcting() const { return correcting_.has_value(); }

    // "保存": checks, confirmation, and the file work with the saving notice up.
    void save_new_recipe();
    // "修正保存": the same checks, then the record replaced in place.
    void save_correction();
    // "印刷": the print dialog, then the recipe as the controls hold it;
    // scaled, with the number of people beside the name.
    void print_recipe();
    // View mode: the body shown for ratio (people wanted over people
    // stated), the stored text itself at 1. The stored recipe is untouched.
    amounts::Ratio shown_ratio() const;
    // "この分量で新しいレシピとして保存": input mode with every field, the
    // body as scaled and a new name proposed, selected.
    void start_scaled_recipe();
    // True in input or correction mode when a field or the body differs
    // from what the mode began with or from what the last save stored.
    bool has_unsaved_input() const;
    // Asks, over asker, whether unsaved input may be thrown away; true when
    // there is none or the user agrees. Once agreed, the texts count as
    // given up, so the closing that follows does not ask again.
    bool confirm_discard(QWidget* asker);

    // One tick of the walking picture (the timer calls it every 100 ms).
    void walk_tick();
    int image1_left_twips() const { return image1_left_; }

signals:
    // "戻る": the window closes itself right after; the main window shows the full list.
    void backRequested();
    // "終了": the program ends.
    void exitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void bring_to_front();
    void highlight_headings();
    // The controls that change the number of people, under the categories.
    void build_scale_controls();
    // The control for the recipe shown: its people, or a factor where it
    // states none.
    void reset_scale_controls();
    // The body redrawn for the ratio the control shows.
    void rescale();
    // The sentence beside the control, and whole for tooltip and screen readers.
    void show_scale_status(const QString& summary, const QString& details);
    // View mode, of a stored recipe.
    bool viewing_stored() const;
    // ... with its amounts scaled.
    bool scaled_shown() const;
    // What a scaled recipe's name gets: 「（４人分）」, 「（×2）」.
    QString scale_suffix() const;
    RecipeView current_texts() const;
    // The checks a recipe passes before it is written, in the order the
    // user meets them: false when refused or not wanted; fields may come
    // back with look-alikes put in.
    bool fields_pass_checks(RecipeFields& fields);
    // The mode's captions: the save button's, the window's.
    void show_mode();
    // The control that holds the field.
    QWidget* field_widget(RecipeField field) const;
    // The cursor on a character, in its field.
    void put_cursor_at(const UnencodableAt& at);
    // The fields shown as given, the body's headings coloured again.
    void show_fields(const RecipeFields& fields);
    void warn(const QString& text);
    void tell(const QList<struct OutcomeMessage>& messages, const QString& title);
    SaveResult save_with_windows_painted(const RecipeFields& fields, class Form4* notice);

    AppState& state_;
    std::unique_ptr<Ui::Form3> ui_;
    QTimer* timer1_ = nullptr;
    int image1_left_ = 0; // twips; kept exact, pixels would round the 50-twip steps
    bool input_mode_ = false;
    bool saving_ = false; // the file work of a save is under way
    // What the input began with, or what was last saved or given up.
    RecipeView kept_;
    // In correction mode: the record opened, as it stood.
    std::optional<OpenedRecord> correcting_;
    // In view mode: the dish shown, for a correction asked for here.
    QString shown_name_;
    // The saving notice while a save runs: its messages stand above it.
    QPointer<QWidget> notice_;
    // In view mode: the body as stored, and the people it states.
    QString stored_body_;
    std::optional<int> stated_people_;
    QLabel* scale_label_ = nullptr;
    QSpinBox* people_ = nullptr;
    QComboBox* factor_ = nullptr;
    QLabel* scale_status_ = nullptr;
    QPushButton* save_scaled_ = nullptr;
};
