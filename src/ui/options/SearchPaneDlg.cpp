// SPDX-License-Identifier: MIT
#include "ui/options/SearchPaneDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/run/IpRange.h"
#include "results/ReportWriter.h"
#include "ui/options/IpAddressEdit.h"
#include "ui/options/OptAdvanced.h"
#include "ui/options/OptAttrs.h"
#include "ui/options/OptDate.h"
#include "ui/options/OptSize.h"
#include "ui/options/OptType.h"
#include "ui/options/Prompts.h"

namespace fendrake {

namespace {

// Each entry is indexed by Criterion value, so the order must follow kDate, kType, kSize,
// kAttributes and then the advanced criterion. The build loop casts the index straight to
// Criterion, and criterionFlag and popup send any later value to the advanced block.
constexpr const char* kCriterionTexts[CSearchPaneDlg::kCriterionCount] = {"Date", "Type", "Size", "Attributes",
                                                                           "Advanced"};

// The button's text is only "...", so the accessible name doubles as its tooltip. The width is the
// text's advance plus 20 pixels.
QPushButton* BrowseButton(const QString& accessibleName, QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("..."), parent);
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 20);
    return button;
}

// "a.b.c.d - e.f.g.h" back into its two addresses.
std::pair<std::optional<quint32>, std::optional<quint32>> SplitRangeLine(const QString& line)
{
    const qsizetype dash = line.indexOf(QLatin1Char('-'));
    if (dash < 0) return {};
    return {ParseInetAddr(line.left(dash).trimmed()), ParseInetAddr(line.mid(dash + 1).trimmed())};
}

}  // namespace

// The order matters. The three blocks create every control, and the popups must exist before
// showRecord, which calls loadFromRecord on each one. The default state is set first, so a record
// missing some values still leaves a consistent form.
CSearchPaneDlg::CSearchPaneDlg(SearchOptions& record, const FileTypeCatalogue& catalogue, QWidget* parent)
    : QWidget(parent), record_(record)
{
    setObjectName(QStringLiteral("searchPaneForm"));
    setAccessibleName(QStringLiteral("Search options"));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    // A taller window gives its height to the network tree (or the ranges list), which is where
    // a whole neighbourhood needs it.
    column->addWidget(buildTargets(), 1);
    column->addWidget(buildSearchOptions());
    column->addWidget(buildAfterSearch());

    // The popups live as long as the form; each edits its block of the record in place.
    date_ = new COptDate(record_.DateCriterion, this);
    type_ = new COptType(record_.FileType, catalogue, this);
    size_ = new COptSize(record_.SizeCriterion, this);
    attrs_ = new COptAttrs(record_.AttributeFlags, this);
    advanced_ = new COptAdvanced(record_.SearchFlags, this);

    // The state before a record is shown: computers, text file, no action.
    computers_->setChecked(true);
    showTargets(true);
    updateRangeButtons();
    format_->setCurrentIndex(0);
    setSaveResultsControls(false);
    checkAction(0);
    showRecord();
}

CSearchPaneDlg::~CSearchPaneDlg() = default;

QWidget* CSearchPaneDlg::buildTargets()
{
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    auto* choice = new QHBoxLayout;
    computers_ = new QRadioButton(QStringLiteral("&Computers"), block);
    ipRange_ = new QRadioButton(QStringLiteral("&IP Range"), block);
    choice->addWidget(computers_);
    choice->addWidget(ipRange_);
    choice->addStretch(1);
    column->addLayout(choice);
    // These handlers are connected to clicked, not toggled, so they fire only on user clicks.
    // showRecord sets the radios and calls showTargets itself.
    connect(computers_, &QRadioButton::clicked, this, [this] { showTargets(true); });
    connect(ipRange_, &QRadioButton::clicked, this, [this] { showTargets(false); });

    // The tree's place: the stand-in shows only the root until the network tree is plugged in.
    treeSlot_ = new QWidget(block);
    auto* slotLayout = new QVBoxLayout(treeSlot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    standIn_ = new QTreeWidget(treeSlot_);
    standIn_->setHeaderHidden(true);
    standIn_->setAccessibleName(QStringLiteral("Network"));
    standIn_->setMinimumHeight(180);
    auto* root = new QTreeWidgetItem(standIn_, {QStringLiteral("Entire Network")});
    root->setIcon(0, QIcon::fromTheme(QStringLiteral("network-workgroup")));
    root->setFlags(root->flags() | Qt::ItemIsUserCheckable);
    root->setCheckState(0, Qt::Unchecked);
    slotLayout->addWidget(standIn_);
    tree_.widget = standIn_;
    // Without the real tree the record's computers stay as they were loaded.
    tree_.collectTicked = [this] { return record_.ComputersList; };
    // Until setNetworkTree runs, ticking and expanding do nothing.
    tree_.tick = [](const QStringList&) {};
    tree_.expandAllOnce = [] {};
    column->addWidget(treeSlot_, 1);

    ipBlock_ = new QWidget(block);
    auto* grid = new QGridLayout(ipBlock_);
    grid->setContentsMargins(0, 0, 0, 0);
    ranges_ = new QListWidget(ipBlock_);
    ranges_->setAccessibleName(QStringLiteral("IP ranges"));
    ranges_->setMinimumHeight(110);
    // With single selection, Edit, Delete and the From/To fill all act on the one selected row.
    ranges_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->addWidget(ranges_, 0, 0, 1, 4);
    // Alt keys of their own: the menu bar has F(ile), E(dit), V(iew), T(ools) and H(elp), and
    // "To:" has no free letter left (o is None's).
    auto* fromLabel = new QLabel(QStringLiteral("F&rom:"), ipBlock_);
    // The From and To fields serve both Add and Edit, and selecting a row fills them.
    from_ = new CIpAddressEdit(ipBlock_);
    from_->setAccessibleName(QStringLiteral("From"));
    fromLabel->setBuddy(from_);
    auto* toLabel = new QLabel(QStringLiteral("To:"), ipBlock_);
    to_ = new CIpAddressEdit(ipBlock_);
    to_->setAccessibleName(QStringLiteral("To"));
    toLabel->setBuddy(to_);
    grid->addWidget(fromLabel, 1, 0);
    grid->addWidget(from_, 1, 1, 1, 3);
    grid->addWidget(toLabel, 2, 0);
    grid->addWidget(to_, 2, 1, 1, 3);
    auto* buttons = new QGridLayout;
    add_ = new QPushButton(QStringLiteral("Add"), ipBlock_);
    edit_ = new QPushButton(QStringLiteral("Edit"), ipBlock_);
    delete_ = new QPushButton(QStringLiteral("Delete"), ipBlock_);
    deleteAll_ = new QPushButton(QStringLiteral("Delete all"), ipBlock_);
    buttons->addWidget(add_, 0, 0);
    buttons->addWidget(edit_, 0, 1);
    buttons->addWidget(delete_, 1, 0);
    buttons->addWidget(deleteAll_, 1, 1);
    grid->addLayout(buttons, 3, 0, 1, 4);
    column->addWidget(ipBlock_, 1);
    connect(add_, &QPushButton::clicked, this, &CSearchPaneDlg::addRange);
    connect(edit_, &QPushButton::clicked, this, &CSearchPaneDlg::editRange);
    connect(delete_, &QPushButton::clicked, this, &CSearchPaneDlg::deleteRange);
    connect(deleteAll_, &QPushButton::clicked, this, &CSearchPaneDlg::deleteAllRanges);
    connect(ranges_, &QListWidget::itemSelectionChanged, this, &CSearchPaneDlg::rangeSelectionChanged);
    return block;
}

QLabel* CSearchPaneDlg::makeLink(const QString& text, Criterion c)
{
    // Any activated link, whatever its href, opens criterion c's popup. The accessible name reads,
    // for example, "Date options".
    auto* link = new QLabel(QStringLiteral("<a href=\"#\" style=\"color:#0000ff\">%1</a>").arg(text), this);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setCursor(Qt::PointingHandCursor);
    link->setAccessibleName(QStringLiteral("%1 options").arg(text));
    connect(link, &QLabel::linkActivated, this, [this, c] { openPopup(c); });
    return link;
}

QGroupBox* CSearchPaneDlg::buildSearchOptions()
{
    auto* group = new QGroupBox(QStringLiteral("Search options"), this);
    auto* grid = new QGridLayout(group);
    auto* nameLabel = new QLabel(QStringLiteral("File &name:"), group);
    fileName_ = new QComboBox(group);
    fileName_->setEditable(true);
    // With NoInsert, pressing Enter does not add the typed name to the list. The history grows
    // only through insertNameSorted, which rememberFileName calls at Start.
    fileName_->setInsertPolicy(QComboBox::NoInsert);
    fileName_->setAccessibleName(QStringLiteral("File name"));
    fileName_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The box's minimum width is sized to about twelve characters rather than to its longest
    // history entry.
    fileName_->setMinimumContentsLength(12);
    nameLabel->setBuddy(fileName_);
    grid->addWidget(nameLabel, 0, 0, 1, 2);
    grid->addWidget(fileName_, 1, 0, 1, 2);
    containing_ = new QCheckBox(QStringLiteral("Containing te&xt"), group);
    text_ = new QLineEdit(group);
    text_->setAccessibleName(QStringLiteral("Text to find"));
    grid->addWidget(containing_, 2, 0, 1, 2);
    grid->addWidget(text_, 3, 0, 1, 2);
    // This only follows changes in the check state. showRecord sets the text box's enabled state
    // explicitly, because setChecked with an unchanged value emits no toggled signal.
    connect(containing_, &QCheckBox::toggled, text_, &QLineEdit::setEnabled);

    // The criterion rows take grid rows 4 to 8 (4 + c for c = 0..4), below the name and text rows
    // 0 to 3.
    for (int c = 0; c < kCriterionCount; ++c) {
        const auto criterion = Criterion(c);
        const QString text = QString::fromLatin1(kCriterionTexts[c]);
        criterionBoxes_[c] = new QCheckBox(group);
        criterionBoxes_[c]->setAccessibleName(text);
        criterionBoxes_[c]->setToolTip(text);
        criterionLinks_[c] = makeLink(text, criterion);
        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        row->addWidget(criterionBoxes_[c]);
        row->addWidget(criterionLinks_[c]);
        row->addStretch(1);
        grid->addLayout(row, 4 + c, 0, 1, 2);
        // This is connected to clicked, so only a user tick opens a popup. showRecord's setChecked
        // opens none.
        connect(criterionBoxes_[c], &QCheckBox::clicked, this, [this, criterion](bool on) {
            tickCriterion(criterion, on);
        });
    }
    return group;
}

QGroupBox* CSearchPaneDlg::buildAfterSearch()
{
    auto* group = new QGroupBox(QStringLiteral("After Search Actions"), this);
    auto* grid = new QGridLayout(group);
    saveResults_ = new QCheckBox(QStringLiteral("&Save results as"), group);
    format_ = new QComboBox(group);
    for (int f = 0; f < kReportFormatCount; ++f) format_->addItem(ReportFormatName(f));
    format_->setAccessibleName(QStringLiteral("Report format"));
    reportFolder_ = BrowseButton(QStringLiteral("Report folder"), group);
    grid->addWidget(saveResults_, 0, 0, 1, 2);
    grid->addWidget(format_, 1, 0);
    grid->addWidget(reportFolder_, 1, 1);
    connect(saveResults_, &QCheckBox::clicked, this, &CSearchPaneDlg::saveResultsClicked);
    // This is connected to activated rather than currentIndexChanged, so only the user's choice
    // writes AfterSearchFormat. showRecord's setCurrentIndex does not write it back.
    connect(format_, &QComboBox::activated, this, [this](int index) { record_.AfterSearchFormat = index; });
    connect(reportFolder_, &QPushButton::clicked, this, &CSearchPaneDlg::promptReportFolder);

    // The index of each entry is the AfterSearchAction value and the button's id in the group: 0
    // none, 1 copy, 2 move, 3 delete.
    static const char* const kActions[4] = {"N&one", "Cop&y files to", "&Move files to", "De&lete files"};
    actionGroup_ = new QButtonGroup(group);
    for (int a = 0; a < 4; ++a) {
        actions_[a] = new QRadioButton(QString::fromLatin1(kActions[a]), group);
        actionGroup_->addButton(actions_[a], a);
        connect(actions_[a], &QRadioButton::clicked, this, [this, a] { chooseAction(a); });
    }
    destination_ = BrowseButton(QStringLiteral("Destination folder"), group);
    grid->addWidget(actions_[0], 2, 0);
    grid->addWidget(actions_[1], 3, 0);
    // The destination button spans rows 3 and 4, beside Copy and Move, the only actions it serves.
    grid->addWidget(destination_, 3, 1, 2, 1, Qt::AlignVCenter);
    grid->addWidget(actions_[2], 4, 0);
    grid->addWidget(actions_[3], 5, 0);
    connect(destination_, &QPushButton::clicked, this, &CSearchPaneDlg::promptDestination);
    return group;
}

void CSearchPaneDlg::showTargets(bool computers)
{
    treeSlot_->setVisible(computers);
    ipBlock_->setVisible(!computers);
}

// ---- the IP range list ----

void CSearchPaneDlg::insertRangeSorted(const QString& line)
{
    int row = 0;
    while (row < ranges_->count() && ranges_->item(row)->text() <= line) ++row;
    ranges_->insertItem(row, line);
}

void CSearchPaneDlg::updateRangeButtons()
{
    const bool selected = !ranges_->selectedItems().isEmpty();
    // Add is always available, Edit and Delete need a selection, and Delete all needs at least one
    // row.
    add_->setEnabled(true);
    edit_->setEnabled(selected);
    delete_->setEnabled(selected);
    deleteAll_->setEnabled(ranges_->count() > 0);
}

void CSearchPaneDlg::addRange()
{
    QStringList lines;
    for (int row = 0; row < ranges_->count(); ++row) lines << ranges_->item(row)->text();
    // CheckNewRange judges the typed pair against every line already listed. A refusal shows its
    // message and keeps the fields for correction. Only an Add result inserts a line, but any
    // result that is not a refusal clears both fields.
    const NewRangeCheck check = CheckNewRange(from_->address(), to_->address(), lines);
    if (check.result == NewRangeCheck::Refused) {
        ShowMessage(this, check.message);
        return;
    }
    if (check.result == NewRangeCheck::Add) insertRangeSorted(check.displayText);
    from_->clearAddress();
    to_->clearAddress();
    updateRangeButtons();
}

void CSearchPaneDlg::editRange()
{
    const QList<QListWidgetItem*> selected = ranges_->selectedItems();
    if (selected.isEmpty()) return;
    // In place and without the range check that Add makes; a blank field counts as 0.0.0.0.
    selected.first()->setText(QStringLiteral("%1 - %2").arg(DottedText(from_->address().value_or(0)),
                                                          DottedText(to_->address().value_or(0))));
    // Clearing the selection fires rangeSelectionChanged with nothing selected, which leaves the
    // fields alone. The fields are then cleared here.
    ranges_->clearSelection();
    ranges_->setCurrentRow(-1);
    from_->clearAddress();
    to_->clearAddress();
    updateRangeButtons();
}

void CSearchPaneDlg::deleteRange()
{
    const QList<QListWidgetItem*> selected = ranges_->selectedItems();
    if (selected.isEmpty()) return;
    const int row = ranges_->row(selected.first());
    delete ranges_->takeItem(row);
    if (ranges_->count() > 0) {
        // The row that moved into the deleted row's place is selected; when the last row was
        // deleted, the first row is selected instead. Deleting row 1 of 3 selects the new row 1,
        // and deleting row 2 of 3 selects row 0. Selecting it refills From and To.
        const int next = row < ranges_->count() ? row : 0;
        ranges_->setCurrentRow(next);
        ranges_->item(next)->setSelected(true);
    }
    updateRangeButtons();
}

void CSearchPaneDlg::deleteAllRanges()
{
    ranges_->clear();
    updateRangeButtons();
}

void CSearchPaneDlg::rangeSelectionChanged()
{
    const QList<QListWidgetItem*> selected = ranges_->selectedItems();
    if (!selected.isEmpty()) {
        const auto [start, end] = SplitRangeLine(selected.first()->text());
        // A side that does not parse leaves its field as it was.
        if (start) from_->setAddress(*start);
        if (end) to_->setAddress(*end);
    }
    updateRangeButtons();
}

// ---- criteria ----

bool& CSearchPaneDlg::criterionFlag(Criterion c)
{
    // This returns a reference into the record, so assigning through it changes the record
    // directly.
    switch (c) {
    case kDate: return record_.SearchDate;
    case kType: return record_.Type;
    case kSize: return record_.SearchSize;
    case kAttributes: return record_.Attributes;
    default: return record_.AdvancedOptions;
    }
}

CCriteriaPopup* CSearchPaneDlg::popup(Criterion c) const
{
    switch (c) {
    case kDate: return date_;
    case kType: return type_;
    case kSize: return size_;
    case kAttributes: return attrs_;
    default: return advanced_;
    }
}

void CSearchPaneDlg::tickCriterion(Criterion c, bool on)
{
    // The flag changes at once. Unticking does not close a popup that is already open.
    criterionFlag(c) = on;
    if (on) openPopup(c);
}

void CSearchPaneDlg::openPopup(Criterion c)
{
    CCriteriaPopup* window = popup(c);
    // An already visible popup is neither moved nor reopened.
    if (window->isVisible()) return;
    // One popup at a time: the one open takes its edits first.
    for (int other = 0; other < kCriterionCount; ++other)
        if (other != c) popup(Criterion(other))->closePopup();
    window->popupBeside(criterionLinks_[c]);
}

// ---- after-search actions ----

void CSearchPaneDlg::setSaveResultsControls(bool on)
{
    // This sets only the controls; callers write AfterSearchResults to the record themselves.
    saveResults_->setChecked(on);
    format_->setEnabled(on);
    reportFolder_->setEnabled(on);
}

void CSearchPaneDlg::saveResultsClicked(bool on)
{
    // The record is updated before the prompt, so a cancelled prompt can turn it off again.
    record_.AfterSearchResults = on;
    setSaveResultsControls(on);
    if (on) promptReportFolder();
}

void CSearchPaneDlg::promptReportFolder()
{
    const QString folder =
        Prompts::chooseFolder(this, QString::fromLatin1(kChooseFolderTitle), record_.AfterSearchResultsDir);
    // Cancelling keeps any folder chosen before. Only when no folder exists at all is the user
    // warned and saving switched off, for example after cancelling the first prompt following a
    // tick.
    if (!folder.isEmpty()) record_.AfterSearchResultsDir = folder;
    if (record_.AfterSearchResultsDir.isEmpty()) {
        ShowMessage(this, QString::fromLatin1(kChooseValidDestinationText));
        record_.AfterSearchResults = false;
        setSaveResultsControls(false);
    }
}

void CSearchPaneDlg::checkAction(int action)
{
    if (action >= 0 && action < 4) {
        actions_[action]->setChecked(true);
    } else {
        // An exclusive group will not uncheck its checked button, so exclusivity is lifted while
        // all four are cleared. This is the path for any action outside 0 to 3.
        actionGroup_->setExclusive(false);
        for (QRadioButton* radio : actions_) radio->setChecked(false);
        actionGroup_->setExclusive(true);
    }
    destination_->setEnabled(action == 1 || action == 2);
}

void CSearchPaneDlg::chooseAction(int action)
{
    // The record takes the action first, and a failed destination prompt resets it to 0.
    record_.AfterSearchAction = action;
    checkAction(action);
    if (action == 1 || action == 2) promptDestination();
}

void CSearchPaneDlg::promptDestination()
{
    // The prompt runs only while Copy or Move is checked, even when this is called directly.
    if (!actions_[1]->isChecked() && !actions_[2]->isChecked()) return;
    const QString folder =
        Prompts::chooseFolder(this, QString::fromLatin1(kChooseFolderTitle), record_.AfterSearchFilesDir);
    // Cancelling keeps the previous folder. With no folder at all, the action falls back to None.
    if (!folder.isEmpty()) record_.AfterSearchFilesDir = folder;
    if (record_.AfterSearchFilesDir.isEmpty()) {
        ShowMessage(this, QString::fromLatin1(kChooseValidDestinationText));
        record_.AfterSearchAction = 0;
        checkAction(0);
    }
}

// ---- record <-> form ----

void CSearchPaneDlg::showRecord()
{
    computers_->setChecked(record_.ComputersSearch);
    ipRange_->setChecked(!record_.ComputersSearch);
    showTargets(record_.ComputersSearch);

    ranges_->clear();
    for (const QString& stored : record_.IpRanges) {
        // Stored ranges that RangeToDisplay turns into an empty line are dropped from the list.
        const QString line = RangeToDisplay(stored);
        if (!line.isEmpty()) insertRangeSorted(line);
    }
    from_->clearAddress();
    to_->clearAddress();
    updateRangeButtons();

    fileName_->clear();
    for (const QString& name : record_.Files) insertNameSorted(name);
    // Index -1 followed by setEditText shows the record's FileName even when it is not in the
    // history.
    fileName_->setCurrentIndex(-1);
    fileName_->setEditText(record_.FileName);

    containing_->setChecked(record_.ContainingText);
    text_->setText(record_.ContainingStrings);
    text_->setEnabled(record_.ContainingText);
    for (int c = 0; c < kCriterionCount; ++c) criterionBoxes_[c]->setChecked(criterionFlag(Criterion(c)));

    setSaveResultsControls(record_.AfterSearchResults);
    // A stored format outside 0 to kReportFormatCount-1 is shown as format 0; the record itself is
    // not changed here.
    format_->setCurrentIndex(record_.AfterSearchFormat >= 0 && record_.AfterSearchFormat < kReportFormatCount
                                 ? record_.AfterSearchFormat
                                 : 0);
    checkAction(record_.AfterSearchAction);

    for (int c = 0; c < kCriterionCount; ++c) popup(Criterion(c))->loadFromRecord();
    tree_.tick(record_.ComputersList);
}

void CSearchPaneDlg::collectForm()
{
    // After-search choices and popup blocks are not collected here, because their handlers already
    // wrote them to the record. The history is rebuilt in the combo's sorted order.
    record_.FileName = fileName_->currentText();
    record_.Files.clear();
    for (int i = 0; i < fileName_->count(); ++i) record_.Files << fileName_->itemText(i);
    record_.ContainingText = containing_->isChecked();
    record_.ContainingStrings = text_->text();
    for (int c = 0; c < kCriterionCount; ++c) criterionFlag(Criterion(c)) = criterionBoxes_[c]->isChecked();
    record_.ComputersSearch = computers_->isChecked();
    record_.ComputersList = tree_.collectTicked();
    record_.IpRanges.clear();
    for (int row = 0; row < ranges_->count(); ++row) record_.IpRanges << RangeToStored(ranges_->item(row)->text());
}

void CSearchPaneDlg::prepareFileName()
{
    // Only an exactly empty name becomes "*"; blanks are kept as typed.
    if (fileName_->currentText().isEmpty()) fileName_->setEditText(QStringLiteral("*"));
}

void CSearchPaneDlg::insertNameSorted(const QString& name)
{
    int row = 0;
    while (row < fileName_->count() && fileName_->itemText(row).compare(name, Qt::CaseInsensitive) <= 0) ++row;
    // Inserting must not replace what the user typed.
    const QString typed = fileName_->currentText();
    // Inserting into an empty combo makes the new item current and overwrites the edit text, which
    // is why the typed text is restored afterwards.
    fileName_->insertItem(row, name);
    fileName_->setEditText(typed);
}

void CSearchPaneDlg::rememberFileName()
{
    const QString name = fileName_->currentText();
    if (name.isEmpty()) return;
    for (int i = 0; i < fileName_->count(); ++i)
        if (fileName_->itemText(i).compare(name, Qt::CaseInsensitive) == 0) return;
    insertNameSorted(name);
}

void CSearchPaneDlg::setNetworkTree(NetworkTree tree)
{
    // A tree without a widget is ignored and the current one stays.
    if (!tree.widget) return;
    // replaceWidget keeps the old widget's position and stretch in the slot's layout, and the old
    // widget is then deleted.
    treeSlot_->layout()->replaceWidget(tree_.widget, tree.widget);
    delete tree_.widget;  // the stand-in, or a tree plugged in before
    standIn_ = nullptr;
    tree.widget->setParent(treeSlot_);
    tree.widget->show();
    if (!tree.collectTicked) tree.collectTicked = [] { return QStringList(); };
    if (!tree.tick) tree.tick = [](const QStringList&) {};
    if (!tree.expandAllOnce) tree.expandAllOnce = [] {};
    tree_ = std::move(tree);
    // The new tree immediately ticks the computers the record already holds.
    tree_.tick(record_.ComputersList);
}

void CSearchPaneDlg::expandNetworkTreeOnce() { tree_.expandAllOnce(); }

}  // namespace fendrake
