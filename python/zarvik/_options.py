"""Keywords as the command line's options, from the one settings table of the core.

Every function and estimator of the package takes the options of ``zarvik-cli experiment``
as keywords, ``-`` written ``_``. This module turns keyword values into the option texts the
core reads (checking their Python types first, so that a wrong type is named as such), and
writes the signatures and help texts of the functions from the same table, so that
``help(zarvik.experiment)`` lists every option with its default.
"""

import inspect as _inspect
import numbers as _numbers
import os as _os

from . import _core

# (name, kind, default text or None, help), in the order the command line lists them.
TABLE = [tuple(row) for row in _core.settings_table()]
KIND = {row[0]: row[1] for row in TABLE}

# The default of a parameter that has none, for document().
REQUIRED = _inspect.Parameter.empty

_EXPECTED = {
    "flag": "True or False",
    "int": "an integer",
    "float": "a number",
    "item": "an item text (or its index)",
    "text": "a text",
    "output": "a file name",
}


def keyword(name):
    """The Python keyword of an option: "npca-hidden" -> "npca_hidden"."""
    return name.replace("-", "_")


def default_value(name):
    """The default of an option as a Python value: 20, 1.0, "1/4", False for a flag, None
    where the network's own value (or nothing) is the default."""
    kind = KIND[name]
    text = dict((row[0], row[2]) for row in TABLE)[name]
    if kind == "flag":
        return False
    if text is None:
        return None
    if kind == "int":
        return int(text)
    if kind == "float":
        return float(text)
    return text


def _wrong(name, value):
    return ValueError("option --%s: expected %s, got %r (%s)" % (name, _EXPECTED[KIND[name]], value,
                                                                type(value).__name__))


def option_text(name, value):
    """The option text of one keyword value, or None when the option is left out (a flag that
    is False, or None for an option whose default is the network's own or no file).

    ValueError for a value of the wrong type, and for None where the option has a default
    value: seed=None would otherwise run the default seed without saying so.
    """
    kind = KIND[name]
    if value is None:
        if default_value(name) is not None and kind != "flag":
            raise ValueError("option --%s: None is no value; leave the keyword out for the default %r" %
                             (name, default_value(name)))
        return None
    if kind == "flag":
        if not isinstance(value, (bool,)) and type(value).__name__ != "bool_":
            raise ValueError("option --%s is a flag: give True or False, got %r" % (name, value))
        return "on" if value else None
    if isinstance(value, str):
        return value
    if kind in ("text", "output"):
        if isinstance(value, _os.PathLike):
            return _os.fspath(value)
        if name == "negative" and isinstance(value, (list, tuple)) and all(isinstance(v, str) for v in value):
            return ",".join(value)
        raise _wrong(name, value)
    if isinstance(value, bool) or type(value).__name__ == "bool_":
        raise _wrong(name, value)
    if kind == "int" or kind == "item":
        if isinstance(value, _numbers.Integral):
            return str(int(value))
        raise _wrong(name, value)
    if kind == "float" and isinstance(value, _numbers.Real):
        return repr(float(value))
    raise _wrong(name, value)


def option_values(options, allowed=None):
    """Keywords as option texts by name. allowed: the option names taken (all by default)."""
    values = {}
    for key, value in options.items():
        name = keyword(key).replace("_", "-")
        if name not in KIND or (allowed is not None and name not in allowed):
            raise ValueError("unknown option \"--%s\"" % name)
        text = option_text(name, value)
        if text is not None:
            values[name] = text
    return values


def _help_lines(names, indent="    "):
    lines = []
    for name, kind, _, text in TABLE:
        if name not in names:
            continue
        default = default_value(name)
        head = "%s%s=%r" % (indent, keyword(name), default)
        lines.append(head)
        for line in text.split("\n"):
            lines.append(indent + "    " + line)
    return "\n".join(lines)


def document(function, names, leading=(), trailing=()):
    """Gives function a signature and a help text listing the options `names` with their
    defaults. leading: (name, default) pairs of the function's own parameters before the
    options (positional or keyword); trailing: its own keyword-only parameters after them."""
    params = []
    for name, default in leading:
        kind = _inspect.Parameter.POSITIONAL_OR_KEYWORD
        params.append(_inspect.Parameter(name, kind, default=default))
    own = {name for name, _ in leading} | {name for name, _ in trailing}
    for name, _, _, _ in TABLE:
        if name in names and keyword(name) not in own:
            params.append(_inspect.Parameter(keyword(name), _inspect.Parameter.KEYWORD_ONLY,
                                             default=default_value(name)))
    for name, default in trailing:
        params.append(_inspect.Parameter(name, _inspect.Parameter.KEYWORD_ONLY, default=default))
    function.__signature__ = _inspect.Signature(params)
    function.__doc__ = (function.__doc__ or "").rstrip() + "\n\n    Options (as zarvik-cli's, '_' for '-'; default after '='):\n" + \
        _help_lines(names) + "\n"
    return function
