// Random definition files with cyclic terms, run through the program, against an equality check
// of the test's own: the coarsest partition of the unfolded terms in which equal terms have the
// same number, or lists of the same length whose elements are pairwise in the same classes
// (partition refinement, as for the states of an automaton).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

namespace fs = std::filesystem;

struct Node {
    enum Kind { Name, Number, List } kind;
    std::string text;           // upper-case name or digits
    std::vector<int> elements;  // for lists, indices of nodes
};

struct Query {
    int left;
    int right;
};

// One random file: the nodes of its terms, its lines, and the bindings as they finally stand.
class RandomFile {
public:
    explicit RandomFile(std::mt19937& random) : random_(random) {
        nodes_.push_back({Node::List, "", {}});  // node 0: the empty list, for unbound names
        nameCount_ = 2 + pick(7);
        int definitions = 1 + pick(2 * nameCount_);
        for (int i = 0; i < definitions; ++i) define();
        int queries = 1 + pick(12);
        for (int i = 0; i < queries; ++i) {
            query();
            if (cells_ > CellBudget) return;
        }
    }

    bool withinLimits(int moreCells = 0) const { return cells_ + moreCells <= CellBudget; }
    int queryCount() const { return static_cast<int>(queries_.size()); }

    std::string text() const {
        std::string queries;
        for (const std::string& line : queryLines_) queries += line;
        return definitions_ + "EOD\r\n" + queries + "EOE\r\n";
    }

    // The text with definitions placed first and a query line placed before query number at
    // (counted from 0; at the end when at is the number of queries).
    std::string textWith(const std::string& definitions, const std::string& query, int at) const {
        std::string queries;
        for (int i = 0; i < queryCount(); ++i) {
            if (i == at) queries += query;
            queries += queryLines_[static_cast<size_t>(i)];
        }
        if (at == queryCount()) queries += query;
        return definitions + definitions_ + "EOD\r\n" + queries + "EOE\r\n";
    }

    // "1" or "0" with CR LF per query, from the refined partition.
    std::string expectedAnswers() const {
        std::vector<int> classOf = refine();
        std::string answers;
        for (const Query& q : queries_) {
            answers += classOf[resolve(q.left)] == classOf[resolve(q.right)] ? "1\r\n" : "0\r\n";
        }
        return answers;
    }

private:
    static constexpr int CellBudget = 200;

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    int add(Node node) {
        nodes_.push_back(std::move(node));
        return static_cast<int>(nodes_.size()) - 1;
    }

    int name(int index) { return add({Node::Name, std::string(1, char('A' + index)), {}}); }

    int term(int depth) {
        int r = pick(10);
        if (depth == 0 || r < 4) return name(pick(nameCount_));
        if (r < 6) return number();
        return list(depth);
    }

    int number() {
        static const char* numbers[] = {"1", "2", "01"};
        return add({Node::Number, numbers[pick(3)], {}});
    }

    int list(int depth) {
        Node list{Node::List, "", {}};
        for (int n = pick(4); n > 0; --n) list.elements.push_back(term(depth - 1));
        return add(list);
    }

    // A name is bound directly to a name only of a later letter, so names never form a ring
    // through no list; rings through lists are what the test is about. A third of the
    // definitions copy the list of a name already defined, with that name renamed or unfolded
    // once, so that different texts often stand for the same infinite tree.
    void define() {
        int defined = pick(nameCount_);
        std::string text(1, char('A' + defined));
        int r = pick(10);
        int value = 0;
        auto source = bindings_.begin();
        std::advance(source, bindings_.empty() ? 0 : pick(static_cast<int>(bindings_.size())));
        if (r < 3 && source != bindings_.end() && nodes_[source->second].kind == Node::List &&
            source->first != text) {
            int renamed = name(defined);
            value = copy(source->second, source->first, pick(2) != 0 ? renamed : source->second);
        } else if (r < 5 && defined + 1 < nameCount_) {
            value = name(defined + 1 + pick(nameCount_ - defined - 1));
        } else if (r < 6) {
            value = number();
        } else {
            value = list(3);
        }
        bindings_[text] = value;
        definitions_ += written(name(defined)) + spaces() + "=" + spaces() + written(value) + lineEnd();
    }

    // The term with every occurrence of the name replaced by the node instead.
    int copy(int index, const std::string& replaced, int instead) {
        Node node = nodes_[index];
        if (node.kind == Node::Name && node.text == replaced) return instead;
        if (node.kind != Node::List) return add(node);
        for (int& e : node.elements) e = copy(e, replaced, instead);
        return add(node);
    }

    void query() {
        Query q = pick(2) != 0 ? Query{name(pick(nameCount_)), name(pick(nameCount_))}
                               : Query{term(2), term(2)};
        queries_.push_back(q);
        queryLines_.push_back(written(q.left) + spaces() + "?" + spaces() + written(q.right) + lineEnd());
    }

    std::string spaces() {
        static const char* choices[] = {"", " ", "\t", "  "};
        return choices[pick(4)];
    }

    std::string lineEnd() {
        static const char* choices[] = {"\r\n", "\r\n", "\n", "\r\n\r\n"};
        return choices[pick(4)];
    }

    std::string written(int index) {
        const Node& node = nodes_[index];
        if (node.kind == Node::Number) return node.text;
        if (node.kind == Node::Name) {
            std::string text = node.text;
            if (pick(2) != 0) text[0] = static_cast<char>(std::tolower(text[0]));
            return text;
        }
        // Each element written takes a cell of the program's store.
        cells_ += static_cast<int>(node.elements.size());
        std::string text(1, '(');
        text += spaces();
        for (size_t i = 0; i < node.elements.size(); ++i) {
            if (i > 0) text += pick(2) != 0 ? " " : "\t";
            text += written(node.elements[i]);
        }
        return text + spaces() + ")";
    }

    int resolve(int index) const {
        while (nodes_[index].kind == Node::Name) {
            auto found = bindings_.find(nodes_[index].text);
            if (found == bindings_.end()) return 0;
            index = found->second;
        }
        return index;
    }

    std::vector<int> refine() const {
        std::vector<int> classOf(nodes_.size(), -1);
        std::map<std::pair<int, std::string>, int> first;
        for (size_t i = 0; i < nodes_.size(); ++i) {
            const Node& node = nodes_[i];
            if (node.kind == Node::Name) continue;
            std::pair<int, std::string> key{node.kind == Node::Number ? -1 : static_cast<int>(node.elements.size()),
                                            node.text};
            classOf[i] = first.emplace(key, static_cast<int>(first.size())).first->second;
        }
        size_t classes = first.size();
        for (;;) {
            std::map<std::vector<int>, int> split;
            std::vector<int> next(nodes_.size(), -1);
            for (size_t i = 0; i < nodes_.size(); ++i) {
                if (nodes_[i].kind == Node::Name) continue;
                std::vector<int> signature{classOf[i]};
                for (int e : nodes_[i].elements) signature.push_back(classOf[resolve(e)]);
                next[i] = split.emplace(signature, static_cast<int>(split.size())).first->second;
            }
            classOf = next;
            if (split.size() == classes) return classOf;
            classes = split.size();
        }
    }

    std::mt19937& random_;
    std::vector<Node> nodes_;
    std::vector<Query> queries_;
    std::map<std::string, int> bindings_;
    std::string definitions_;
    std::vector<std::string> queryLines_;
    int nameCount_ = 0;
    int cells_ = 0;
};

struct Outcome {
    int status = -1;
    std::string screen;
    std::string answers;
};

Outcome runProgram(const fs::path& directory, const std::string& input) {
    testsupport::writeFile(directory / "expresie.in", input);
    fs::remove(directory / "expresie.out");
    testsupport::ProgramRun run = testsupport::runProgram(EXPRESIE_PROGRAM, {}, directory);
    return {run.status, run.out, testsupport::readWhole(directory / "expresie.out")};
}

TEST(Differential, AnswersEqualThoseOfPartitionRefinement) {
    testsupport::ScratchDirectory scratch("expresie-differential");
    const fs::path& directory = scratch.path();
    std::mt19937 random(20240601);
    int files = 0, compared = 0, overflowed = 0, ones = 0, zeros = 0;
    while (files < 400) {
        RandomFile file(random);
        if (!file.withinLimits()) continue;
        ++files;
        Outcome run = runProgram(directory, file.text());
        const std::string expected = file.expectedAnswers();
        ASSERT_EQ(run.status, 0) << file.text();
        // Whether the pairs overflow depends on the order of the walk, not on the trees: the
        // query that overflows has no answer to compare, but every one before it has.
        if (run.screen == "Stack overflow\r\n") {
            ++overflowed;
            ASSERT_LT(run.answers.size(), expected.size()) << file.text();
            ASSERT_EQ(run.answers, expected.substr(0, run.answers.size())) << file.text();
            continue;
        }
        ++compared;
        ASSERT_EQ(run.screen, "") << file.text();
        ASSERT_EQ(run.answers, expected) << file.text();
        for (char c : expected) {
            ones += c == '1';
            zeros += c == '0';
        }
    }
    std::cout << compared << " files compared (" << ones << " answers 1, " << zeros
              << " answers 0), " << overflowed << " compared up to a stack overflow\n";
    EXPECT_GT(compared, files * 9 / 10);
    EXPECT_GT(ones, compared);
    EXPECT_GT(zeros, compared);
}

// Names bound to one another in a ring of the given length, through one-element lists:
// prefix + "AA" = (prefix + "AB"), and so on back to the first.
std::string ring(char prefix, int length) {
    auto name = [prefix](int k) { return std::string{prefix, 'A', static_cast<char>('A' + k)}; };
    std::string text;
    for (int k = 0; k < length; ++k) text += name(k) + " = (" + name((k + 1) % length) + ")\r\n";
    return text;
}

// The random files again, with rings of 13 and 17 names defined first and their comparison, which
// meets 221 pairs of lists, placed among the queries: every answer before it must be right.
TEST(Differential, AnswersBeforeAStackOverflowEqualThoseOfPartitionRefinement) {
    testsupport::ScratchDirectory scratch("expresie-differential");
    const fs::path& directory = scratch.path();
    std::mt19937 random(20240602);
    const std::string rings = ring('P', 13) + ring('Q', 17);
    constexpr int RingCells = 13 + 17;
    int files = 0, answersBefore = 0;
    while (files < 200) {
        RandomFile file(random);
        if (!file.withinLimits(RingCells)) continue;
        ++files;
        const int at = std::uniform_int_distribution<int>(0, file.queryCount())(random);
        const std::string text = file.textWith(rings, "PAA ? QAA\r\n", at);
        Outcome run = runProgram(directory, text);
        ASSERT_EQ(run.status, 0) << text;
        ASSERT_EQ(run.screen, "Stack overflow\r\n") << text;
        ASSERT_EQ(run.answers, file.expectedAnswers().substr(0, 3 * static_cast<size_t>(at))) << text;
        answersBefore += at;
    }
    std::cout << files << " files stopped by a stack overflow after " << answersBefore
              << " answers compared\n";
    EXPECT_GT(answersBefore, files);
}

}  // namespace
