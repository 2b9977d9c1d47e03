// The button row that the tool windows share: "确认" (the default button) and "取消" at the
// right end of a row.
#pragma once

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace vexa {

struct TOkCancelButtons {
    QPushButton* OK;
    QPushButton* Cancel;
    QHBoxLayout* Row; // for the window's layout to take
};

// Makes the two buttons as children of Parent, named btnOK and btnCancel.
TOkCancelButtons OkCancelButtons(QWidget* Parent);

} // namespace vexa
