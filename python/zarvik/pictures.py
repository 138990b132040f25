"""Pictures of any format and size brought into a face database, as ``zarvik-cli import``."""

import json as _json


def _text(value, joiner):
    """An option's text: a number or a pair of numbers (``(92, 112)`` -> ``"92x112"``)."""
    if value is None:
        return None
    if isinstance(value, (tuple, list)):
        return joiner.join(str(v) for v in value)
    return str(value)


def import_pictures(src=None, dst=None, *, list=None, align=None, no_face=None, size=None, ed=None,
                    left_eye=None, jobs=None, library=None):
    """Imports the pictures of ``src`` (one folder per person), or those a CSV ``list`` of
    path,person names, into the database folder ``dst``, and returns the report as
    ``zarvik-cli import --json`` prints it: a dict of the counts (``pictures``, ``read``,
    ``kept``, ``eyes``, ``face_box``, ``cropped``, ``skipped``, ``resized``, ``written``,
    ``refused``...) with ``refusals``, a list of ``{"picture", "reason"}``.

    The options are the command line's: ``align`` "box" (default), "eyes" or "none";
    ``no_face`` "crop" (default) or "skip"; ``size`` "92x112" or ``(92, 112)``; ``ed``;
    ``left_eye`` "27,46" or ``(27, 46)``; ``jobs``; ``library``. A bad option, a source that
    cannot be read or a destination among the sources raises ValueError with the command
    line's text; refused pictures are only counted and listed.
    """
    try:
        from . import _pictures
    except ImportError as e:  # built without OpenCV's image codecs or giflib
        raise RuntimeError("zarvik was built without the picture import") from e
    if dst is None:
        raise ValueError("missing the destination folder")
    text = _pictures.import_pictures(
        "" if src is None else str(src), str(dst), _text(list, ""), _text(align, ""), _text(no_face, ""),
        _text(size, "x"), _text(ed, ""), _text(left_eye, ","), _text(jobs, ""), _text(library, ""))
    return _json.loads(text)
