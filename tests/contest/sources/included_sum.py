# A package contestant's source that needs the task's own file baza.txt in its working directory:
# the sum of two numbers from standard input, from that base, plus what plus.txt holds when the
# test gives one.
import os
import sys

a, b = map(int, sys.stdin.read().split())
base = int(open("baza.txt").read())
plus = int(open("plus.txt").read()) if os.path.exists("plus.txt") else 0
print(base + a + b + plus)
