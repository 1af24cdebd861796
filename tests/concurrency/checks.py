"""What the concurrency tests share: a work directory laid out afresh, and
their checks counted and reported."""
import os


def lay_out(root, files):
    """`root` holding exactly `files` (name -> bytes)."""
    for name in os.listdir(root):
        os.unlink(os.path.join(root, name))
    for name, data in files.items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)


class Results:
    def __init__(self):
        self.passed = 0
        self.failures = []

    def check(self, what, problems):
        if problems:
            self.failures.append(what + ":\n    " + "\n    ".join(problems))
        else:
            self.passed += 1

    def report(self):
        """Prints every failure and the counts; the exit status."""
        for failure in self.failures:
            print("FAILED " + failure)
        print("%d passed, %d failed" % (self.passed, len(self.failures)))
        return 1 if self.failures else 0
