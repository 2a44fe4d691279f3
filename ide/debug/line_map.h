#pragma once
// The lines of one version of a script matched to the lines of another: the lines both hold unchanged, in order.
#include <QString>
#include <vector>

class LineMap {
public:
    // Lines are matched after the common head and tail by a longest common subsequence; a middle too large for that
    // (an edit all over a long file) leaves its lines unmatched.
    LineMap(const QString& from, const QString& to);

    // The 1-based line of "to" that a line of "from" became; 0 when it was changed or removed.
    int forward(int line) const { return at(forward_, line); }
    // The line of "from" that a line of "to" was; 0 when it is new or changed.
    int backward(int line) const { return at(backward_, line); }

private:
    static int at(const std::vector<int>& lines, int line) {
        return line >= 1 && line <= int(lines.size()) ? lines[size_t(line - 1)] : 0;
    }
    std::vector<int> forward_, backward_;
};
