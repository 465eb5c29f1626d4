// The pages' reader of the engine's script replies, in node: it rebuilds
// objects from the reply grammar and refuses anything else, so a reply is
// never run as code.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const root = process.env.ZAVO_WEB_ROOT;
const { interpret, splitStatus, decodeReply, ReplyError } = await import(
  pathToFileURL(path.join(root, 'js/replies.js')).href);
const { REPLY_CLASSES, Device, indexById } = await import(pathToFileURL(path.join(root, 'js/model.js')).href);
const { planOf } = await import(pathToFileURL(path.join(root, 'js/engine.js')).href);

function read(text) {
  const { status, body } = splitStatus(text);
  const scope = Object.create(null);
  interpret(body, scope, REPLY_CLASSES);
  return { status, scope };
}

test('a device tree reply becomes devices, operations and capability trees', () => {
  const reply = 'SIGOKg_userSessionKey="0123abcd";' +
    'var d1=new Device();var o=new Operation();o.SA("GUI_NAME","OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME");' +
    'var c1=new Capability();' +
    'var c2=new CapClass("ATTR_VALUE_ACTION_ABSOLUTE","ATTR_NAME_RAID","ATTR_VALUE_CARDINALITY_SINGLE",' +
    '"ATTR_VALUE_INSTANCE_TYPE_STRING");c2.SAS("ATTR_NAME_INSTANCE_RANGE","ATTR_VALUE_INSTANCE_RANGE_CLOSED");' +
    'var c3=new Capability();c3.SAS("ATTR_NAME_DEFAULT_VALUE","ATTR_VALUE_DEFAULT_VALUE_TRUE","ATTR_NAME_RAID",' +
    '"ATTR_VALUE_RAID_5");var c4=new Capability();c4.SMA("ATTR_NAME_ACTION","ATTR_VALUE_ACTION_ABSOLUTE");' +
    'c4.SA("ATTR_NAME_ATTRIBUTE_NAME","ATTR_NAME_PARITY_GROUP_COUNT");c3.AC(c4);c2.AC(c3);c1.AC(c2);o.SC(c1);d1.AO(o);' +
    'var d2=new Device();d2.SAS("ATTR_NAME_TYPE","ATTR_VALUE_TYPE_ARRAY_CONTROLLER","ATTR_NAME_UNIQUE_ID","C1");' +
    'd1.AC(d2);var d3=new Device();d3.SAS("ATTR_NAME_TYPE","ATTR_VALUE_TYPE_PHYSICAL_DRIVE","ATTR_NAME_UNIQUE_ID",' +
    '"P1","GUI_NAME_LABEL","a \\"quoted\\" \\\\ label<\\/script>\\n\\u2028");d2.AC(d3);d2.AC(d3);' +
    'd1.SAS("ATTR_NAME_TYPE","ATTR_VALUE_TYPE_MOD_ROOT","ATTR_NAME_UNIQUE_ID","R",' +
    '"GUI_NAME_STATUS_MESSAGES","GUI_VALUE_STATUS_TYPE_WARNING&267&STR_ERR_NO_DRIVES&C1");';
  const { status, scope } = read(reply);
  assert.equal(status, 'OK');
  assert.equal(scope.g_userSessionKey, '0123abcd');
  const root = scope.d1;
  assert.ok(root instanceof Device);
  assert.equal(root.operations[0].name, 'OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME');
  const cls = root.operations[0].capability.children[0];
  assert.equal(cls.attrs.ATTR_NAME_ATTRIBUTE_NAME, 'ATTR_NAME_RAID');
  assert.equal(cls.attrs.ATTR_NAME_INSTANCE_RANGE, 'ATTR_VALUE_INSTANCE_RANGE_CLOSED');
  assert.equal(cls.children[0].attrs.ATTR_NAME_RAID, 'ATTR_VALUE_RAID_5');
  assert.equal(cls.children[0].children[0].attrs.ATTR_NAME_ATTRIBUTE_NAME, 'ATTR_NAME_PARITY_GROUP_COUNT');
  const controller = root.children[0];
  const drive = controller.children[0];
  assert.equal(drive.label, 'a "quoted" \\ label</script>\n\u2028');
  assert.equal(controller.children.length, 2); // attached twice, one object
  assert.equal(drive.parent, controller);
  assert.equal(drive.topLevel(), controller);
  assert.deepEqual(root.statusMessages, [
    { type: 'GUI_VALUE_STATUS_TYPE_WARNING', code: '267', messageId: 'STR_ERR_NO_DRIVES', deviceId: 'C1' }]);
  assert.deepEqual([...indexById(root).keys()], ['R', 'C1', 'P1']);
});

test('the other replies: device lists, refusals, operation results, settings, the string table', () => {
  const list = read('SIGOKg_userSessionKey="k";var ar=new Array();var d1=new Device();ar[0]=d1;').scope;
  assert.equal(list.ar[0], list.d1);
  const refused = read('SIGCLg_userSessionKey="k";var d1="";');
  assert.equal(refused.status, 'CL');
  assert.equal(refused.scope.d1, '');
  const result = read('SIGOKg_userSessionKey="k";var d1=new Object();d1.opReturnAttributes=new Array();' +
    'd1.opReturnAttributes["ATTR_NAME_STATUS"]="ATTR_VALUE_STATUS_FAILURE";' +
    'd1.opReturnAttributes["__proto__"]="x";').scope;
  assert.equal(result.d1.opReturnAttributes.ATTR_NAME_STATUS, 'ATTR_VALUE_STATUS_FAILURE');
  assert.equal(result.d1.opReturnAttributes.__proto__, 'x');
  assert.equal(({}).x, undefined);
  assert.equal(read('SIGOKvar d1="lang=de;x=1";').scope.d1, 'lang=de;x=1');
  const texts = read('GUI_NAME="GUI_NAME";s_t=new Array();STR_OK="STR_OK";s_t[STR_OK]="O\\"K";').scope;
  assert.equal(texts.s_t.STR_OK, 'O"K');
  const report = read('SIGOKd1 = new Object();').scope;
  assert.equal(typeof report.d1, 'object');
});

test('a write\'s plan is read from its answer as the engine writes it, each effect whole', () => {
  // As web/handlers/OpHandler writes it: only the fields an effect uses,
  // both ends of a change or role, escaped as every value.
  const reply = 'SIGOKg_userSessionKey="k";var d1=new Object();d1.opReturnAttributes=new Array();' +
    'd1.plan=new Array();' +
    'd1.plan[0]=new Object();d1.plan[0].kind="change";d1.plan[0].device="AC:X,LD:2";' +
    'd1.plan[0].attribute="ATTR_NAME_ARRAY_ACCELERATOR";d1.plan[0].before="ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED";' +
    'd1.plan[0].after="ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED";' +
    'd1.plan[1]=new Object();d1.plan[1].kind="comes";d1.plan[1].device="AC:X";' +
    'd1.plan[1].type="ATTR_VALUE_TYPE_ARRAY";d1.plan[1].name="STR_ARRAY_SHORT_NAME";d1.plan[1].label="C";' +
    'd1.plan[2]=new Object();d1.plan[2].kind="role";d1.plan[2].device="AC:X,PD:4";d1.plan[2].other="#0";' +
    'd1.plan[2].attribute="ATTR_NAME_DRIVE_TYPE";d1.plan[2].before="";d1.plan[2].after="ATTR_VALUE_DRIVE_TYPE_DATA";' +
    'd1.plan[3]=new Object();d1.plan[3].kind="goes";d1.plan[3].device="AC:X,LD:\\\"1\\u2028";d1.plan[3].data="true";' +
    'd1.plan[4]=new Object();d1.plan[4].kind="unused";d1.plan[4].device="AC:X,PD:5";d1.plan[4].other="#0";' +
    'd1.plan[4].blocks="12345678901";' +
    'd1.plan[5]=new Object();d1.plan[5].kind="heldBack";d1.plan[5].device="AC:X,A:0";' +
    'd1.plan[5].operation="OPERATION_WRITE_EXPAND_ARRAY";' +
    'd1.plan[5].reason="ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_CONTROLLER_HAS_CACHE_DRIVE";' +
    'd1.plan[6]=new Object();d1.plan[6].kind="ask";d1.plan[6].reason="STR_WARNING_DELETE_ARRAY";' +
    'd1.opReturnAttributes["ATTR_NAME_STATUS"]="ATTR_VALUE_STATUS_SUCCESS";';
  const { scope } = read(reply);
  const plan = planOf(scope.d1);
  const none = { kind: '', device: '', other: '', attribute: '', before: '', after: '', type: '', name: '', label: '',
    operation: '', reason: '', blocks: '', data: false };
  assert.deepEqual(plan, [
    { ...none, kind: 'change', device: 'AC:X,LD:2', attribute: 'ATTR_NAME_ARRAY_ACCELERATOR',
      before: 'ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED', after: 'ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED' },
    { ...none, kind: 'comes', device: 'AC:X', type: 'ATTR_VALUE_TYPE_ARRAY', name: 'STR_ARRAY_SHORT_NAME', label: 'C' },
    { ...none, kind: 'role', device: 'AC:X,PD:4', other: '#0', attribute: 'ATTR_NAME_DRIVE_TYPE',
      after: 'ATTR_VALUE_DRIVE_TYPE_DATA' },
    { ...none, kind: 'goes', device: 'AC:X,LD:"1\u2028', data: true },
    { ...none, kind: 'unused', device: 'AC:X,PD:5', other: '#0', blocks: '12345678901' },
    { ...none, kind: 'heldBack', device: 'AC:X,A:0', operation: 'OPERATION_WRITE_EXPAND_ARRAY',
      reason: 'ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_CONTROLLER_HAS_CACHE_DRIVE' },
    { ...none, kind: 'ask', reason: 'STR_WARNING_DELETE_ARRAY' },
  ]);
  // An answer without a plan (a refusal) has none; an empty plan is empty.
  assert.equal(planOf(read('SIGOKvar d1=new Object();d1.opReturnAttributes=new Array();').scope.d1), null);
  assert.deepEqual(planOf(read('SIGOKvar d1=new Object();d1.plan=new Array();').scope.d1), []);
});

test('the report progress reply: running with counts and names, then done or failed', async () => {
  const { progressOf } = await import(pathToFileURL(path.join(root, 'js/report.js')).href);
  const running = progressOf(read('SIGOKd1 = new Object();d1.isPellamReportDone=false;' +
    'd1.isPellamReportCancelled=false;d1.numTopLevelDevices=2;d1.numControllerDevicesProcessed=1;' +
    'd1.numControllerDevicesTotal=2;d1.currentTopLevelDevice="Slot \\"1\\"";d1.numDevicesProcessed=3;' +
    'd1.numDevicesTotal=9;d1.currentDevice="<b>drive</b>";').scope);
  assert.deepEqual(running, {
    known: true, done: false, cancelled: false, failed: false, topLevelDevices: 2, controllersProcessed: 1, controllersTotal: 2,
    currentTopLevelDevice: 'Slot "1"', devicesProcessed: 3, devicesTotal: 9, currentDevice: '<b>drive</b>',
  });
  // Statements that set plain variables read the same.
  const done = progressOf(read('SIGOKd1 = new Object();isPellamReportDone=true;isPellamReportCancelled=true;' +
    'isPellamReportWritten=false;').scope);
  assert.equal(done.known, true);
  assert.equal(done.done, true);
  assert.equal(done.cancelled, true);
  assert.equal(done.failed, false);
  // A job that ended without its report says so once done.
  const failed = progressOf(read('SIGOKd1 = new Object();isPellamReportDone=true;isPellamReportCancelled=false;' +
    'isPellamReportWritten=false;isPellamReportFailed=true;').scope);
  assert.deepEqual([failed.done, failed.cancelled, failed.failed], [true, false, true]);
  // A refused request gives no progress.
  assert.equal(progressOf(read('SIGDBvar d1="";').scope).known, false);
});

test('anything outside the grammar is refused, and nothing is called', () => {
  const cases = [
    'alert(1);',
    'var d1=new Function("x");',
    'var d1=new Device();d1.constructor("x");',
    'var d1=new Device();d1.toString();',
    'var d1=new Device();d1.SA("a","b")+1;',
    'var d1=window;',
    'var d1="unterminated;',
    'var d1="a"\n"b";',
    'var d1=`x`;',
    'var d1=new Device();d2.AC(d1);',
    'var d1=new Device();d1.attrs.x="y";',
  ];
  for (const body of cases) {
    assert.throws(() => interpret(body, Object.create(null), REPLY_CLASSES), ReplyError, body);
  }
});

test('replies are decoded in the charset the engine names', () => {
  const latin = Uint8Array.from([0x76, 0x3d, 0x22, 0xe9, 0x22, 0x3b]); // v="é";
  assert.equal(read(decodeReply(latin, 'application/x-javascript; charset=ISO-8859-1')).scope.v, '\u00e9');
  // Shift-JIS: the trail byte 0x5C of this character is not a backslash.
  const sjis = Uint8Array.from([0x76, 0x3d, 0x22, 0x95, 0x5c, 0x22, 0x3b]);
  assert.equal(read(decodeReply(sjis, 'application/x-javascript; charset=x-sjis')).scope.v, '\u8868');
  const gb = Uint8Array.from([0x76, 0x3d, 0x22, 0xd6, 0xd0, 0x22, 0x3b]);
  assert.equal(read(decodeReply(gb, 'text/html; charset=GB2312')).scope.v, '\u4e2d');
});

test('whether work runs and its progress are read from the engine\'s verdict, not judged by the page', async () => {
  const { progressOf, workRuns } = await import(pathToFileURL(path.join(root, 'js/model.js')).href);
  const device = (pairs) => {
    const d = new Device();
    d.SAS(...pairs);
    return d;
  };
  const cases = [
    // [the device's pairs, work runs, the progress shown]
    [['GUI_NAME_PROGRESS', 'ATTR_NAME_REBUILD_PERCENT_COMPLETE:42'], true,
      [{ name: 'ATTR_NAME_REBUILD_PERCENT_COMPLETE', percent: 42 }]],
    [['GUI_NAME_PROGRESS', 'ATTR_NAME_EXPAND_PERCENT_COMPLETE:7.5&ATTR_NAME_ERASE_PERCENT_COMPLETE:0'], true,
      [{ name: 'ATTR_NAME_EXPAND_PERCENT_COMPLETE', percent: 7.5 }, { name: 'ATTR_NAME_ERASE_PERCENT_COMPLETE', percent: 0 }]],
    // Under way with no percentage known, and waiting its turn.
    [['GUI_NAME_PROGRESS', '*'], true, [{ name: null, percent: null }]],
    [['GUI_NAME_PROGRESS', ''], true, []],
    // Without the engine's verdict the page sees no work, whatever the
    // device's percentages or icons.
    [['ATTR_NAME_REBUILD_PERCENT_COMPLETE', '42'], false, []],
    [['GUI_NAME_ICON_SMALL', 'images/logdriveexpand20.gif'], false, []],
    [['GUI_NAME_ICON_SMALL', 'images/logdrive20.png'], false, []],
  ];
  for (const [pairs, runs, shown] of cases) {
    assert.equal(workRuns(device(pairs)), runs, JSON.stringify(pairs));
    assert.deepEqual(progressOf(device(pairs)), shown, JSON.stringify(pairs));
  }
});
