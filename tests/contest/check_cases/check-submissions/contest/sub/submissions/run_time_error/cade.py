n = int(input())
assert n != 2
print(2 * n)
