# SPDX-License-Identifier: GPL-3.0-or-later
"""scripts/check-connects on pieces of code: what it reports, and what it must leave alone.

    checkconnects_test.py SCRIPT
"""

import sys
import types

# (row, code, the lines reported)
CASES = [
    ("lambdaWithoutContext", "QObject::connect(a, &A::s, [] { f(); });", [1]),
    ("bareConnectInAMember", "void W::w()\n{\n    connect(a, &A::s, [this] { f(); });\n}", [3]),
    ("lambdaWithoutContextAndAType", "connect(a, &A::s, [] {}, Qt::QueuedConnection);", [1]),
    ("functorVariableWithoutContext", "connect(a, &A::s, handler);", [1]),
    ("callSpreadOverLines", "connect(a,\n        &A::s,\n        [=](int n) {\n            g(n, 1);\n        });", [1]),
    ("lambdaWithContext", "connect(a, &A::s, this, [this] { f(); });", []),
    ("lambdaWithContextAndAType", "QObject::connect(a, &A::s, a, [] {}, Qt::QueuedConnection);", []),
    ("memberFunction", "connect(a, &A::s, this, &W::slot);", []),
    ("signalToSignal", "connect(a, &A::s, b, &B::s);", []),
    ("stringBased", "connect(a, SIGNAL(s()), SLOT(f()));", []),
    ("commasInsideTheLambda", "connect(a, &A::s, b, [x, y](int i, int j) { h(i, j, {1, 2}); });", []),
    ("inAComment", "// connect(a, &A::s, [] {});\n/* connect(a, &A::s, [] {}); */", []),
    ("inAString", 'const char* s = "connect(a, &A::s, [] {})";', []),
    ("inARawString", 'auto s = R"(connect(a, &A::s, [] {}))";', []),
    ("disconnect", "disconnect(a, &A::s, nullptr, nullptr); QObject::disconnect(c);", []),
    ("socketConnect", "::connect(fd, address, length); socket.connectToHost(h, p);", []),
    ("otherNames", "reconnect(a, b, c); connected(a, b, c);", []),
]


def load(script):
    """The script's functions, as a module of their own (the script has no .py name)."""
    module = types.ModuleType("check_connects")
    module.__file__ = script
    with open(script, encoding="utf-8") as f:
        exec(compile(f.read(), script, "exec"), module.__dict__)
    return module


def main(argv):
    check = load(argv[1])
    failures = 0
    for row, code, expected in CASES:
        reported = [int(f.split(":")[1]) for f in check.findings("x.cpp", code)]
        if reported != expected:
            print("%s: reported lines %s, expected %s" % (row, reported, expected))
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
