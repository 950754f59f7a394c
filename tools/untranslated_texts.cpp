// Lists the string literals in C++ sources that hold Japanese text but are not the text
// argument of a translation call (tr, QCoreApplication::translate, QT_TR_NOOP,
// QT_TRANSLATE_NOOP): texts a person would read in Japanese whatever language was chosen.
// lupdate cannot see those, so the catalogues' check alone would miss them.
//
//   kx4-untranslated-texts FILE...   prints "FILE:LINE: LITERAL" for each, exit 1 if any
//
// A literal that is not a text (a font family's name, say) is let through by a comment
// "kx4-not-a-text" on its line or on the line above.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::set<std::string> kTranslationCalls{
    "tr", "translate", "QT_TR_NOOP", "QT_TRANSLATE_NOOP", "QT_TRANSLATE_NOOP3", "QT_TR_N_NOOP", "QT_TRANSLATE_N_NOOP"};
constexpr const char* kMarker = "kx4-not-a-text";

// Covers the code point ranges 0x3000–0x30FF (CJK punctuation, hiragana, katakana), both CJK
// ideograph blocks and the full-width and half-width forms, so text that is purely Chinese counts
// as well.
bool IsJapanese(char32_t c)
{
    return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

bool HoldsJapanese(const std::string& utf8)
{
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        char32_t c = byte;
        std::size_t length = 1;
        if (byte >= 0xF0) {
            c = byte & 0x07U;
            length = 4;
        } else if (byte >= 0xE0) {
            c = byte & 0x0FU;
            length = 3;
        } else if (byte >= 0xC0) {
            c = byte & 0x1FU;
            length = 2;
        }
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
            c = (c << 6U) | (static_cast<unsigned char>(utf8[i + k]) & 0x3FU);
        }
        if (IsJapanese(c)) {
            return true;
        }
        i += length;
    }
    return false;
}

bool IsIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

struct Finding {
    int line;
    std::string literal;
};

// Makes one pass over the whole file. Each open bracket pushes onto calls_ and each close pops, so
// only the innermost bracket decides whether a literal sits inside a translation call.
class Scanner {
public:
    // Line starts must be known before Run, because LineOf and Marked depend on them.
    explicit Scanner(std::string text) : text_(std::move(text)) { SplitLines(); }

    std::vector<Finding> Run()
    {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            // Comments are skipped, so Japanese text in them is never reported. SkipTo stops on
            // the '\n', which the whitespace branch then steps over.
            if (c == '/' && Next() == '/') {
                SkipTo('\n');
            } else if (c == '/' && Next() == '*') {
                const auto end = text_.find("*/", pos_ + 2);
                pos_ = end == std::string::npos ? text_.size() : end + 2;
            } else if (c == '"') {
                Literal();
            } else if (c == '\'' && !(pos_ > 0 && std::isxdigit(static_cast<unsigned char>(text_[pos_ - 1])))) {
                SkipQuoted('\'');
            } else if (IsIdentifierChar(c)) {
                Identifier();
            } else if (c == '(' || c == '[' || c == '{') {
                calls_.push_back(c == '(' ? lastIdentifier_ : std::string());
                lastIdentifier_.clear();
                ++pos_;
            } else if (c == ')' || c == ']' || c == '}') {
                // A closer with no matching opener is ignored rather than popping an empty stack.
                if (!calls_.empty()) {
                    calls_.pop_back();
                }
                lastIdentifier_.clear();
                ++pos_;
            } else {
                if (std::isspace(static_cast<unsigned char>(c)) == 0 && c != ':') {
                    lastIdentifier_.clear();  // "a::b" keeps b as the identifier; anything else ends it
                }
                ++pos_;
            }
        }
        return findings_;
    }

private:
    char Next() const { return pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0'; }

    void SkipTo(char end)
    {
        const auto found = text_.find(end, pos_);
        pos_ = found == std::string::npos ? text_.size() : found;
    }

    void SkipQuoted(char quote)
    {
        // Entered on the opening quote. A backslash skips the next character, so \" does not end
        // the literal. pos_ is left one past the closing quote.
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != quote) {
            pos_ += text_[pos_] == '\\' ? 2 : 1;
        }
        ++pos_;
    }

    void Identifier()
    {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && IsIdentifierChar(text_[pos_])) {
            ++pos_;
        }
        const std::string word = text_.substr(start, pos_ - start);
        // A literal's prefix (u8"", u"", R"(...)") belongs to the literal, not to a call.
        if (pos_ < text_.size() && text_[pos_] == '"' &&
            (word == "u8" || word == "u" || word == "U" || word == "L" || word == "R" || word == "u8R" ||
             word == "uR" || word == "UR" || word == "LR")) {
            // Any prefix ending in R marks a raw literal, whose body is not read up to the next
            // plain quote.
            Literal(word.back() == 'R');
            return;
        }
        lastIdentifier_ = word;
    }

    void Literal(bool raw = false)
    {
        const std::size_t start = pos_;
        std::string body;
        if (raw) {
            const auto open = text_.find('(', pos_);
            // For R"x(a)x" the delimiter is x, so the closing sequence searched for is )x".
            const std::string close = ")" + text_.substr(pos_ + 1, open - pos_ - 1) + "\"";
            const auto end = text_.find(close, open);
            body = text_.substr(open + 1, end - open - 1);
            pos_ = end == std::string::npos ? text_.size() : end + close.size();
        } else {
            SkipQuoted('"');
            body = text_.substr(start + 1, pos_ - start - 2);
        }
        lastIdentifier_.clear();
        // Every literal directly inside such a call is exempt, context arguments included. In
        // tr("a" + f("b")), "b" has f as its innermost call and is reported.
        const bool inCall = !calls_.empty() && kTranslationCalls.count(calls_.back()) != 0;
        if (!inCall && HoldsJapanese(body)) {
            const int line = LineOf(start);
            if (!Marked(line)) {
                findings_.push_back({line, body});
            }
        }
    }

    void SplitLines()
    {
        lineStarts_.push_back(0);
        for (std::size_t i = 0; i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                lineStarts_.push_back(i + 1);
            }
        }
    }

    int LineOf(std::size_t offset) const
    {
        int line = 0;
        while (line + 1 < static_cast<int>(lineStarts_.size()) && lineStarts_[line + 1] <= offset) {
            ++line;
        }
        return line + 1;
    }

    std::string LineText(int line) const
    {
        if (line < 1 || line > static_cast<int>(lineStarts_.size())) {
            return {};
        }
        const std::size_t start = lineStarts_[line - 1];
        const auto end = text_.find('\n', start);
        return text_.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }

    bool Marked(int line) const
    {
        // The marker is matched anywhere in the line's text, including inside a string.
        return LineText(line).find(kMarker) != std::string::npos ||
               LineText(line - 1).find(kMarker) != std::string::npos;
    }

    std::string text_;
    std::size_t pos_ = 0;
    std::vector<std::string> calls_;  // the identifier before each open bracket; empty: none
    // Holds only the identifier directly before the current position. Any other token clears it,
    // so '(' records a call name only when that name directly precedes it.
    std::string lastIdentifier_;
    std::vector<std::size_t> lineStarts_;
    std::vector<Finding> findings_;
};

}  // namespace

// Exits with 64 on bad usage and at the first unreadable file, even after earlier files printed
// findings. Otherwise it exits with 1 if any literal was reported. Bodies are printed exactly as
// written in the source.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: kx4-untranslated-texts FILE...\n";
        return 64;
    }
    int found = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::cerr << "kx4-untranslated-texts: cannot read " << argv[i] << '\n';
            return 64;
        }
        std::ostringstream content;
        content << file.rdbuf();
        for (const Finding& finding : Scanner(content.str()).Run()) {
            std::cout << argv[i] << ':' << finding.line << ": \"" << finding.literal << "\"\n";
            ++found;
        }
    }
    return found == 0 ? 0 : 1;
}
