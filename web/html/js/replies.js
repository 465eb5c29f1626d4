// Reads the engine's script replies without running them.
//
// A reply is "SIG" + a two-letter session status, then a run of statements:
// declarations ("var d1=new Device();"), calls ("d1.AC(d2);"), attribute
// lists ("d1.SAS("k","v");") and plain assignments ("var d1="";",
// "s_t[KEY]="text";", "d1.opReturnAttributes["K"]="V";", "done=true;"). This module
// interprets exactly that grammar: the page never evaluates a reply as code,
// so a value can only ever become text.

export class ReplyError extends Error {}

// Objects that replies may create. Methods a reply may call are listed per
// class; anything else is refused.
const CALLS = new Set(['SA', 'SMA', 'SAS', 'AC', 'AO', 'SC']);

export class Bag {
  // A plain holder with no prototype, for "new Object()" and "new Array()".
  constructor() {
    return Object.create(null);
  }
}

// Splits "SIG" + status from the statements. A reply without the prefix
// (the string table, a page's text block) has status null.
export function splitStatus(text) {
  if (text.startsWith('SIG') && text.length >= 5) {
    return { status: text.substring(3, 5), body: text.substring(5) };
  }
  return { status: null, body: text };
}

const SPACE = 1;
const IDENT = 2;
const STRING = 3;
const NUMBER = 4;
const PUNCT = 5;

function isIdentStart(c) {
  return (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || c === 95 || c === 36;
}
function isIdentPart(c) {
  return isIdentStart(c) || (c >= 48 && c <= 57);
}

class Scanner {
  constructor(text) {
    this.text = text;
    this.pos = 0;
    this.kind = 0;
    this.value = '';
    this.slash = -1;
    this.next();
  }

  fail(what) {
    const near = JSON.stringify(this.text.substring(Math.max(0, this.pos - 20), this.pos + 20));
    throw new ReplyError(`${what} at ${this.pos} near ${near}`);
  }

  next() {
    const text = this.text;
    let i = this.pos;
    for (;;) {
      const c = text.charCodeAt(i);
      if (c === 32 || c === 9 || c === 10 || c === 13) i++;
      else break;
    }
    if (i >= text.length) {
      this.pos = i;
      this.kind = 0;
      this.value = '';
      return;
    }
    const c = text.charCodeAt(i);
    if (c === 34 || c === 39) {
      this.pos = i;
      this.value = this.readString(c);
      this.kind = STRING;
      return;
    }
    if (isIdentStart(c)) {
      let j = i + 1;
      while (j < text.length && isIdentPart(text.charCodeAt(j))) j++;
      this.kind = IDENT;
      this.value = text.substring(i, j);
      this.pos = j;
      return;
    }
    if (c >= 48 && c <= 57) {
      let j = i + 1;
      while (j < text.length && text.charCodeAt(j) >= 48 && text.charCodeAt(j) <= 57) j++;
      this.kind = NUMBER;
      this.value = text.substring(i, j);
      this.pos = j;
      return;
    }
    if ('=;(),.[]'.includes(text[i])) {
      this.kind = PUNCT;
      this.value = text[i];
      this.pos = i + 1;
      return;
    }
    this.pos = i;
    this.fail('unexpected character');
  }

  // A string literal with the escapes the engine's escaper writes (and the
  // rest of the language's simple escapes).
  readString(quote) {
    const text = this.text;
    let i = this.pos + 1;
    // Most values hold no escape: take them whole.
    const end = text.indexOf(String.fromCharCode(quote), i);
    if (end >= 0) {
      // The next backslash is searched for again only once it is passed.
      if (this.slash < i) {
        this.slash = text.indexOf('\\', i);
        if (this.slash < 0) this.slash = text.length;
      }
      if (this.slash > end) {
        const value = text.substring(i, end);
        if (value.includes('\n') || value.includes('\r')) this.fail('line break in string');
        this.pos = end + 1;
        return value;
      }
    }
    let out = '';
    let run = i;
    for (;;) {
      if (i >= text.length) this.fail('unterminated string');
      const c = text.charCodeAt(i);
      if (c === quote) break;
      if (c === 10 || c === 13) this.fail('line break in string');
      if (c !== 92) {
        i++;
        continue;
      }
      out += text.substring(run, i);
      const e = text[i + 1];
      i += 2;
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case '0': out += '\0'; break;
        case 'x':
        case 'u': {
          const n = e === 'x' ? 2 : 4;
          const hex = text.substring(i, i + n);
          if (!/^[0-9A-Fa-f]+$/.test(hex) || hex.length !== n) this.fail('bad escape');
          out += String.fromCharCode(parseInt(hex, 16));
          i += n;
          break;
        }
        case undefined: this.fail('unterminated string'); break;
        default: out += e;
      }
      run = i;
    }
    out += text.substring(run, i);
    this.pos = i + 1;
    return out;
  }

  is(kind, value) {
    return this.kind === kind && (value === undefined || this.value === value);
  }

  expect(kind, value) {
    if (!this.is(kind, value)) this.fail(`expected ${value || 'token'}`);
    const got = this.value;
    this.next();
    return got;
  }
}

// Runs the statements of `body` against `scope`, an object of variables
// (read and written). `classes` maps the class names a reply may construct
// to constructors; "Array" and "Object" are always the prototype-less bag.
export function interpret(body, scope, classes) {
  const s = new Scanner(body);
  const lookup = (name) => {
    if (!(name in scope)) s.fail(`unknown name ${name}`);
    return scope[name];
  };
  const args = () => {
    s.expect(PUNCT, '(');
    const list = [];
    if (!s.is(PUNCT, ')')) {
      for (;;) {
        list.push(expression());
        if (!s.is(PUNCT, ',')) break;
        s.next();
      }
    }
    s.expect(PUNCT, ')');
    return list;
  };
  const expression = () => {
    if (s.is(STRING)) return s.expect(STRING);
    if (s.is(NUMBER)) return Number(s.expect(NUMBER));
    const name = s.expect(IDENT);
    // The report's progress answers its flags as literals.
    if (name === 'true' || name === 'false') return name === 'true';
    if (name === 'new') {
      const cls = s.expect(IDENT);
      const list = args();
      if (cls === 'Array' || cls === 'Object') return new Bag();
      const make = classes[cls];
      if (!make) s.fail(`unknown class ${cls}`);
      return new make(...list);
    }
    let value = lookup(name);
    while (s.is(PUNCT, '.') || s.is(PUNCT, '[')) value = member(value).get();
    return value;
  };
  // One ".name" or "[expr]" step on a holder.
  const member = (holder) => {
    let key;
    if (s.is(PUNCT, '.')) {
      s.next();
      key = s.expect(IDENT);
    } else {
      s.expect(PUNCT, '[');
      key = String(expression());
      s.expect(PUNCT, ']');
    }
    const isBag = holder !== null && typeof holder === 'object' && Object.getPrototypeOf(holder) === null;
    return {
      key,
      get: () => {
        if (isBag || (holder && holder.fields)) {
          const from = isBag ? holder : holder.fields;
          if (!(key in from)) s.fail(`unknown member ${key}`);
          return from[key];
        }
        s.fail(`no member ${key}`);
      },
      set: (value) => {
        if (isBag) holder[key] = value;
        else if (holder && holder.fields) holder.fields[key] = value;
        else s.fail(`cannot set ${key}`);
      },
    };
  };

  while (s.kind !== 0) {
    if (s.is(PUNCT, ';')) {
      s.next();
      continue;
    }
    let name = s.expect(IDENT);
    if (name === 'var') name = s.expect(IDENT);
    if (s.is(PUNCT, '=')) {
      s.next();
      scope[name] = expression();
    } else {
      let holder = lookup(name);
      let step = member(holder);
      for (;;) {
        if (s.is(PUNCT, '(')) {
          if (!CALLS.has(step.key) || !holder || typeof holder[step.key] !== 'function') {
            s.fail(`call of ${step.key} not allowed`);
          }
          holder[step.key](...args());
          break;
        }
        if (s.is(PUNCT, '=')) {
          s.next();
          step.set(expression());
          break;
        }
        holder = step.get();
        step = member(holder);
      }
    }
    if (s.kind !== 0) s.expect(PUNCT, ';');
  }
  return scope;
}

// The charset of a content type, as the decoder names it.
export function charsetOf(contentType) {
  const match = /charset=([A-Za-z0-9._:-]+)/i.exec(contentType || '');
  return match ? match[1] : 'iso-8859-1';
}

// Decodes reply bytes in the charset the engine declares: the replies are
// ISO-8859-1, Shift-JIS or GB2312, never necessarily UTF-8.
export function decodeReply(bytes, contentType) {
  let decoder;
  try {
    decoder = new TextDecoder(charsetOf(contentType));
  } catch (e) {
    decoder = new TextDecoder('iso-8859-1');
  }
  return decoder.decode(bytes);
}
