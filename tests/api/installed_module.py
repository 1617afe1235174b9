"""The README's first call, with the module installed under a prefix."""
import ostrel

print(ostrel.__file__)
print(ostrel.minimize(lambda x: (x**2).sum(), [(-5, 5)] * 3, seed=1))
