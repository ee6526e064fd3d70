"""python -m ledra: renders Markdown read from files (or standard input) on
standard output, with the options of the library's ledra-render program."""
import argparse
import inspect
import sys

import ledra

PROGRAM = "python -m ledra"

FORMATS = ("html", "xml", "commonmark", "latex", "man", "plaintext")

# What --gfm attaches, in this order.
GFM = ("table", "strikethrough", "tasklist", "autolink", "tagfilter")

# The flags, as (option keyword, help).  Those read when parsing go to the
# parser (the tree remembers them for its render); the others go to the
# render, which refuses one that has no effect on the chosen format.
PARSE_FLAGS = (
    ("sourcepos", "include source positions"),
    ("validate_utf8", "replace invalid UTF-8 with U+FFFD"),
    ("smart", "use smart punctuation"),
    ("liberal_html_tag", "accept raw HTML by the liberal tag pattern"),
    ("footnotes", "recognise footnotes"),
)
RENDER_FLAGS = (
    ("hardbreaks", "render soft breaks as hard breaks"),
    ("nobreaks", "render soft breaks as spaces"),
    ("safe", "suppress raw HTML and dangerous URLs"),
    ("pre_lang", "name a code block's language on <pre>"),
)


def flag(keyword):
    return "--" + keyword.replace("_", "-")


def width(text):
    if not text.isdigit() or int(text) > 2**31 - 1:
        raise argparse.ArgumentTypeError("invalid width '%s'" % text)
    return int(text)


def extension(name):
    if name not in ledra.EXTENSIONS:
        raise argparse.ArgumentTypeError("unknown extension '%s' (available: %s)"
                                         % (name, ", ".join(ledra.EXTENSIONS)))
    return name


def add_conversion_arguments(parser):
    """Adds --to, --width, the flags, --extension and --gfm (also used by
    examples/dask_convert.py)."""
    parser.add_argument("--to", choices=FORMATS, default="html", metavar="FORMAT",
                        help="output format: %s (default html)" % ", ".join(FORMATS))
    parser.add_argument("--width", type=width, metavar="N",
                        help="wrap text output at N columns (0: no wrapping)")
    for keyword, text in PARSE_FLAGS + RENDER_FLAGS:
        parser.add_argument(flag(keyword), dest=keyword, action="store_true", help=text)
    parser.add_argument("--extension", type=extension, action="append", default=[],
                        metavar="NAME", help="attach a syntax extension (repeatable)")
    parser.add_argument("--gfm", action="store_true", help="attach %s" % ", ".join(GFM))


def conversion_options(args):
    """The keywords that the arguments of add_conversion_arguments() ask
    for: every flag given, "extensions" and "width"."""
    options = {keyword: True for keyword, _ in PARSE_FLAGS + RENDER_FLAGS
               if getattr(args, keyword)}
    extensions = list(args.extension)
    if args.gfm:
        extensions += [name for name in GFM if name not in extensions]
    if extensions:
        options["extensions"] = extensions
    if args.width is not None:
        options["width"] = args.width
    return options


def arguments():
    parser = argparse.ArgumentParser(
        prog=PROGRAM, allow_abbrev=False,
        description="Renders Markdown read from the files (or from standard input when "
                    "none is given) as one document on standard output.  Each file's last "
                    "line ends before the next file begins.")
    parser.add_argument("files", nargs="*", metavar="FILE", help="input, - for standard input")
    add_conversion_arguments(parser)
    parser.add_argument("--list-extensions", action="store_true",
                        help="list the syntax extensions available and exit")
    parser.add_argument("-o", "--output", metavar="FILE",
                        help="write the output to FILE instead of standard output")
    parser.add_argument("--version", action="version",
                        version="%s %s (library %s)" % (PROGRAM, ledra.__version__,
                                                        ledra.library_version))
    return parser


def read_all(paths):
    """The inputs as one document; a file whose last line has no line end
    gets one, so that it does not run into the next file."""
    pieces = []
    for path in paths or ["-"]:
        if path == "-":
            data = sys.stdin.buffer.read()
        else:
            with open(path, "rb") as f:
                data = f.read()
        if pieces and pieces[-1] and not pieces[-1].endswith((b"\n", b"\r")):
            pieces.append(b"\n")
        pieces.append(data)
    return b"".join(pieces)


def main(argv=None):
    parser = arguments()
    args = parser.parse_args(argv)
    if args.list_extensions:
        print("\n".join(ledra.EXTENSIONS))
        return 0
    options = conversion_options(args)
    # What parsing reads goes to the parser; the rest to the render.
    parsing = {keyword for keyword, _ in PARSE_FLAGS} | {"extensions"}
    render = {k: v for k, v in options.items() if k not in parsing}
    method = "to_" + args.to
    taken = inspect.signature(getattr(ledra.Node, method)).parameters
    misplaced = [flag(keyword) for keyword in render if keyword not in taken]
    if misplaced:
        parser.error("%s %s no effect on %s output" % (
            " and ".join(misplaced), "has" if len(misplaced) == 1 else "have", args.to))
    try:
        text = read_all(args.files)
    except OSError as error:
        print("%s: cannot read %s: %s" % (PROGRAM, error.filename, error.strerror),
              file=sys.stderr)
        return 1
    doc = ledra.parse(text, **{k: v for k, v in options.items() if k in parsing})
    data = getattr(doc, method)(**render).encode("utf-8")
    if args.output is None:
        sys.stdout.buffer.write(data)
        sys.stdout.buffer.flush()
        return 0
    try:
        with open(args.output, "wb") as f:
            f.write(data)
    except OSError as error:
        print("%s: cannot write %s: %s" % (PROGRAM, args.output, error.strerror),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
