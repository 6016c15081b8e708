import { describe, expect, it } from "vitest";
import { redactSecrets } from "./redactSecrets";

describe("redactSecrets", () => {
  it.each([
    ["a secret key", "with sk-abcdefghijklmnop1234 done", "with sk-[redacted] done"],
    ["a project key with hyphens", "use sk-proj-AbC_dEf-GhIjKlMnOpQr", "use sk-[redacted]"],
    ["a restricted key", "rk-ABCDEFGHIJKLMNOP_-12", "sk-[redacted]"],
    ["a key inside a word", "mask-abcdefghijklmnop1234", "mask-abcdefghijklmnop1234"],
    ["a personal GitHub token", "ghp_abcdefghijklmnop1234", "ghp_[redacted]"],
    ["an OAuth GitHub token", "token gho_ABCDEFGHIJKLMNOP", "token ghp_[redacted]"],
    [
      "each classic kind",
      "ghu_aaaaaaaaaaaaaaaa ghs_bbbbbbbbbbbbbbbb ghr_cccccccccccccccc",
      "ghp_[redacted] ghp_[redacted] ghp_[redacted]",
    ],
    ["a fine-grained token", "github_pat_11ABCDEFG0123456789_abcdefXYZ", "github_pat_[redacted]"],
    ["a Slack bot token", "xoxb-1234567890-abcdef", "xox-[redacted]"],
    ["a Slack user token", "SLACK xoxp-12345-67890-abc", "SLACK xox-[redacted]"],
    ["an AWS key id", "id AKIAIOSFODNN7EXAMPLE here", "id AKIA[redacted] here"],
    ["an AWS key id that runs on", "AKIAIOSFODNN7EXAMPLEX", "AKIAIOSFODNN7EXAMPLEX"],
    ["a Google access token", "ya29.a0AfH6SMBx-abc_def.ghijklmnop", "ya29.[redacted]"],
    [
      "a JSON web token",
      "jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U",
      "jwt [redacted jwt]",
    ],
    ["a bearer header", "Authorization: Bearer abcdefghijklmnop.qrs==", "Authorization: Bearer [redacted]"],
    ["an authorization word in any case", "AUTHORIZATION  abc/def+ghi~jkl_mno-pq", "AUTHORIZATION [redacted]"],
    ["a short bearer value", "bearer short", "bearer short"],
    ["a bare password", "PASSWORD=hunter2hunter2", "PASSWORD=[redacted]"],
    ["a double-quoted value", 'db_password: "hunter2hunter2"', "db_password: [redacted]"],
    ["a single-quoted value", "PASSWORD='hunter2hunter2'", "PASSWORD=[redacted]"],
    ["spaces around the separator kept", "api_key  =  abcdefgh12", "api_key  =  [redacted]"],
    ["a name in any case", "myToken:abcdefgh", "myToken:[redacted]"],
    [
      "secret, passwd and credential names",
      "X_SECRET=aaaaaaaa PASSWD=bbbbbbbb GCP_CREDENTIALS=cccccccc",
      "X_SECRET=[redacted] PASSWD=[redacted] GCP_CREDENTIALS=[redacted]",
    ],
    ["a value shorter than 8", "PASSWORD=hunter2", "PASSWORD=hunter2"],
    ["a name without a secret word", "USERNAME=someone-long", "USERNAME=someone-long"],
    [
      "a provider key assigned to a key name",
      "export OPENAI_API_KEY=sk-abcdefghijklmnop1234",
      "export OPENAI_API_KEY=[redacted]",
    ],
    [
      "a password in a database address",
      "psql postgres://admin:s3cr3tpassw0rd@host/db",
      "psql postgres://admin:[redacted]@host/db",
    ],
    [
      "a short password in any scheme's address",
      "git clone https://me:pw@git.example/x.git",
      "git clone https://me:[redacted]@git.example/x.git",
    ],
    ["an address with a user and no password", "ssh://deploy@host:22/srv", "ssh://deploy@host:22/srv"],
    ["an address with a port and no user", "http://localhost:8080/a?x=b@c", "http://localhost:8080/a?x=b@c"],
    ["a MySQL password after -p", "mysql -u root -phunter2 shop", "mysql -u root -p[redacted] shop"],
    ["a quoted MySQL password", "mysqldump -u root -p'hunter 2' shop", "mysqldump -u root -p[redacted] shop"],
    ["a MariaDB client by its path", "/usr/bin/mariadb -h db -pSecret1", "/usr/bin/mariadb -h db -p[redacted]"],
    ["a lone -p and the port flag", "mysql -u root -p -P3306", "mysql -u root -p -P3306"],
    ["-p of another program", "mkdir -pmode ssh -pabc", "mkdir -pmode ssh -pabc"],
  ])("%s", (_case, text, redacted) => {
    expect(redactSecrets(text)).toBe(redacted);
  });

  it("replaces every match, not only the first", () => {
    expect(redactSecrets("ghp_aaaaaaaaaaaaaaaa\nthen ghp_bbbbbbbbbbbbbbbb")).toBe(
      "ghp_[redacted]\nthen ghp_[redacted]",
    );
  });

  it("keeps the token's kind case-sensitive", () => {
    expect(redactSecrets("GHP_abcdefghijklmnop1234 SK-abcdefghijklmnop1234")).toBe(
      "GHP_abcdefghijklmnop1234 SK-abcdefghijklmnop1234",
    );
  });
});
