#pragma once

#include <QString>

// Where the log also shows its entries: a list in a window. The engine knows this interface
// only; the window side lives with the widgets (ui/widgets/LogShowerWidget.h).
//
// The three kinds of list, as the logger fills them: a multi-line text box and a list box get
// one line per entry (the date and time, a blank, the text); a list view gets one item per
// entry (the date and time, then the text as its first sub-item, and the picture of the
// entry's level when it has one). A list holds at most ShowerLineLimit entries: a text box or
// list box is emptied when its 1001st line is added, a list view once it holds 1000 items.
enum class TLogShowerKind { TextBox, ListBox, ListView };

class ILogShower {
public:
    static constexpr int ShowerLineLimit = 1000;

    virtual ~ILogShower() = default;
    virtual TLogShowerKind Kind() const = 0;
    // Adds the entry as the list's last one and scrolls so that it shows. line is the text
    // of a text box or list box; a list view takes stamp, text and level. Called on the
    // thread that logs: a window side hands it to its own thread.
    virtual void AddEntry(const QString& line, const QString& stamp, const QString& text,
                          int level) = 0;
    // Empties the list.
    virtual void Clear() = 0;
};
