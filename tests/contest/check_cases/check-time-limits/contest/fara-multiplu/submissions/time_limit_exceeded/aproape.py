import time

a, b = map(int, input().split())
while time.process_time() < 1.2:
    pass
print(a + b)
