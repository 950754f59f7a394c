#pragma once
// A small terminal for tests: a screen of given size that takes what a program writes
// (text, CR, LF as a terminal with output post-processing shows it, cursor up, erase to
// the end of the line or of the screen) and keeps what scrolled off the top. Enough to
// see what an operator would see, and to count the sequences that would make it flicker.
#include <QString>
#include <QStringList>

#include <algorithm>

namespace kx4::test {

class TerminalScreen {
public:
    TerminalScreen(int columns, int rows) : columns_(columns), rows_(rows), lines_(rows) {}

    void Feed(const QString& text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\033') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('[')) {
                qsizetype end = i + 2;
                while (end < text.size() && !text.at(end).isLetter()) {
                    ++end;
                }
                if (end < text.size()) {
                    Control(text.mid(i + 2, end - i - 2), text.at(end));
                }
                i = end;
            } else if (c == QLatin1Char('\r')) {
                column_ = 0;
            } else if (c == QLatin1Char('\n')) {
                column_ = 0;
                LineFeed();
            } else {
                Put(c);
            }
        }
    }

    // The screen's rows, trailing blanks removed.
    QStringList Rows() const
    {
        QStringList rows;
        for (QString line : lines_) {
            while (line.endsWith(QLatin1Char(' '))) {
                line.chop(1);
            }
            rows << line;
        }
        return rows;
    }
    // Rows above the cursor's row, down to the first of `count` (the live block ends there).
    QStringList RowsAboveCursor(int count) const { return Rows().mid(row_ - count, count); }
    const QStringList& ScrolledOff() const { return scrolledOff_; }
    int CursorRow() const { return row_; }
    // Erasures of the whole screen and cursor jumps home: what redraws a screen from the top.
    int FullClears() const { return fullClears_; }
    int Overflows() const { return overflows_; }

private:
    void Control(const QString& parameter, QChar command)
    {
        const int n = parameter.isEmpty() ? 1 : parameter.toInt();
        if (command == QLatin1Char('A')) {
            row_ = std::max(0, row_ - n);
        } else if (command == QLatin1Char('K')) {
            Line().truncate(column_);
        } else if (command == QLatin1Char('J') && parameter.isEmpty()) {
            Line().truncate(column_);
            for (int r = row_ + 1; r < rows_; ++r) {
                lines_[r].clear();
            }
        } else {
            ++fullClears_;  // ESC[2J, ESC[H and the like
        }
    }

    void Put(QChar c)
    {
        if (column_ >= columns_) {
            ++overflows_;  // the line wrapped
            column_ = 0;
            LineFeed();
        }
        QString& line = Line();
        if (line.size() < column_) {
            line += QString(column_ - line.size(), QLatin1Char(' '));
        }
        line.replace(column_, 1, c);
        ++column_;
    }

    void LineFeed()
    {
        if (row_ + 1 < rows_) {
            ++row_;
            return;
        }
        scrolledOff_ << lines_.takeFirst();
        lines_ << QString();
    }

    QString& Line() { return lines_[row_]; }

    int columns_;
    int rows_;
    QStringList lines_;
    QStringList scrolledOff_;
    int row_ = 0;
    int column_ = 0;
    int fullClears_ = 0;
    int overflows_ = 0;
};

}  // namespace kx4::test
