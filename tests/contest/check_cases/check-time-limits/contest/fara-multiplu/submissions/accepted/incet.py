import time

a, b = map(int, input().split())
while time.process_time() < 0.3:
    pass
print(a + b)
