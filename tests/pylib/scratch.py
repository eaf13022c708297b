"""Throwaway directories, removed afterwards whatever happens."""

import tempfile


def scratch_dir(purpose):
    """A context manager giving a fresh directory named after purpose."""
    return tempfile.TemporaryDirectory(prefix=f"plovik-{purpose}-")
