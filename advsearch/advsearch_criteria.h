// The criteria panel of the advanced search: the organisation, building and street boxes, the
// three place lists (town, county, postcode area), the summary, the warnings and the panel's
// buttons. A host window places it and binds it to its AdvSearch object with Controls(); the
// criteria entry itself (place lists, checks, summary, Find enabled) is AdvSearch's.
#pragma once

#include "advsearch/advsearch_driver.h"

#include <QGroupBox>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korval::advsearch {

class AdvSearchPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit AdvSearchPanel(QWidget *parent = nullptr);

    QLineEdit *Lines[3] = {};               // organisation, building name or number, street
    QComboBox *InpTownComb = nullptr;       // editable, no insertion of typed texts
    QComboBox *InpCountiesComb = nullptr;
    QComboBox *InpPostcodeComb = nullptr;
    QLabel *CriteriaLabel = nullptr;        // "Summary"
    QLabel *RightTopSectionWarning = nullptr;     // "Enter some criteria!", red
    QLabel *RightBottomSectionWarning = nullptr;  // "Select one of these!", red
    QLabel *TopWarning = nullptr;           // transient warnings, red, hidden
    QLabel *BottomWarning = nullptr;
    QPushButton *ADVSearchFindButton = nullptr;    // "&Find"
    QPushButton *Command10 = nullptr;              // "Clear"
    QPushButton *Command11 = nullptr;              // "&Cancel"
    QPushButton *ADVSearchLoadNewLists = nullptr;  // "Download Updated Lists", hidden
    QLabel *Label14 = nullptr;                     // "Help?"

    // The panel's controls with the host's result tree, its two timers and the hint line under
    // the results, for AdvSearch::FormLoad; the panel itself is the criteria frame.
    AdvSearchControls Controls(QTreeWidget *AdvResultsTree, QTimer *ClearError, QTimer *LoadCombos,
                               QLabel *UnderResults);
};

} // namespace korval::advsearch
