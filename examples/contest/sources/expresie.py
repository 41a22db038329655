# The example contest's Python contestant of the expression task: like expresie_textual.cpp, it
# compares the two terms of each query as written, blanks aside, and so misses every equality
# that goes through a definition.
def main():
    queries = False
    answers = []
    with open("expresie.in") as given:
        for line in given:
            line = "".join(line.split())
            if not queries:
                queries = line == "EOD"
                continue
            if line == "EOE":
                break
            if "?" not in line:
                continue
            left, right = line.split("?", 1)
            answers.append("1" if left == right else "0")
    with open("expresie.out", "w", newline="") as out:
        out.write("".join(answer + "\r\n" for answer in answers))


main()
