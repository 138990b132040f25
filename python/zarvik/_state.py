"""The state of the workbench's generator, as Python holds it."""

import numbers as _numbers


class GeneratorState:
    """The whole state of the workbench's generator (64 bits): where a training starts
    drawing. zarvik.inputs() gives the state a run of the workbench trains from; every
    estimator's state_after_ the state after its training."""

    __slots__ = ("value",)

    def __init__(self, value):
        if isinstance(value, bool) or not isinstance(value, _numbers.Integral) or not 0 <= int(value) < 2 ** 64:
            raise ValueError("a generator state is an integer 0 to 2**64 - 1, got %r" % (value,))
        self.value = int(value)

    def __eq__(self, other):
        return isinstance(other, GeneratorState) and other.value == self.value

    def __hash__(self):
        return hash(("GeneratorState", self.value))

    def __repr__(self):
        return "GeneratorState(0x%016x)" % self.value
