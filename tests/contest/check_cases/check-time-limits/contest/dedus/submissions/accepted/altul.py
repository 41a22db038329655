fun main() { println(5) }
