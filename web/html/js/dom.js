// Small builders of page elements; text always goes in as text, never markup.

export function element(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

export function button(text, onClick, className) {
  const b = element('button', className, text);
  b.type = 'button';
  b.addEventListener('click', onClick);
  return b;
}

// Makes `items` the children of `parent`, in order. An item already there
// stays where it is (never taken out and put back): a press of the mouse on
// it still ends in a click, and focus stays on it.
export function placeChildren(parent, items) {
  const wanted = new Set(items);
  for (const child of Array.from(parent.children)) if (!wanted.has(child)) child.remove();
  let at = parent.firstElementChild;
  for (const item of items) {
    if (item === at) at = at.nextElementSibling;
    else parent.insertBefore(item, at);
  }
}
