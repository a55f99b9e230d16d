// Path text as the program reports it. The page never touches a file system: it only puts a
// typed file name together with the directory the program listed, in the program's own style
// (slashes on POSIX, backslashes on Windows).

const WINDOWS_ROOTED = /^(?:[A-Za-z]:[\\/]|\\\\)/;

/** The separator a path written by the program uses. */
export function separatorOf(path) {
  if (path.includes('\\') && !path.includes('/')) return '\\';
  if (/^[A-Za-z]:/.test(path)) return '\\';
  return '/';
}

export function isAbsolutePath(path) {
  return path.startsWith('/') || WINDOWS_ROOTED.test(path);
}

/** The last component of a path; a trailing separator is not a component. */
export function baseName(path) {
  const trimmed = path.replace(/[\\/]+$/, '');
  const cut = Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\'));
  return cut < 0 ? trimmed : trimmed.slice(cut + 1);
}

/**
 * The directory part of a file path, or "" when there is none (the program then lists its own
 * working directory). A root keeps its separator: "/a" gives "/", "C:\\a" gives "C:\\".
 */
export function directoryOf(path) {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  if (cut < 0) return '';
  if (cut === 0) return path[0];
  if (cut === 2 && /^[A-Za-z]:/.test(path)) return path.slice(0, 3);
  return path.slice(0, cut);
}

/**
 * The path for saving: an absolute name is taken as it stands; otherwise the name is put into
 * the directory with that directory's separator. A name without any extension gets ".xml", the
 * kind of file the display app reads. Returns "" for a blank name.
 */
export function savePath(directory, name) {
  let file = name.trim();
  if (file === '') return '';
  if (!/\.[^\\/.]+$/.test(baseName(file))) file += '.xml';
  if (isAbsolutePath(file) || directory === '') return file;
  const sep = separatorOf(directory);
  return directory.endsWith('/') || directory.endsWith('\\') ? directory + file : directory + sep + file;
}
